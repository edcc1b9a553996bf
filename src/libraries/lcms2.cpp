// Little CMS: colour profiles and transforms, from the first photo read or written.
#include "libraries/stubs.hpp"

// Only functions can stand here, because a stub is code that jumps; a library's variable could not
// be reached this way. cmsD50_XYZ and cmsD50_xyY qualify, being functions that return a pointer to
// the white point. No call to free a single stage is listed: stages inserted into a pipeline are
// released with it by cmsPipelineFree.
#define KAVRIK_LCMS2_CALLS(X) \
    X(cmsBuildGamma) \
    X(cmsBuildParametricToneCurve) \
    X(cmsCloseProfile) \
    X(cmsCreateContext) \
    X(cmsCreateGrayProfile) \
    X(cmsCreateProfilePlaceholder) \
    X(cmsCreateRGBProfile) \
    X(cmsCreateTransform) \
    X(cmsCreateTransformTHR) \
    X(cmsCreate_sRGBProfile) \
    X(cmsCreate_sRGBProfileTHR) \
    X(cmsD50_XYZ) \
    X(cmsD50_xyY) \
    X(cmsDeleteContext) \
    X(cmsDeleteTransform) \
    X(cmsDoTransform) \
    X(cmsEvalToneCurveFloat) \
    X(cmsFreeToneCurve) \
    X(cmsGetColorSpace) \
    X(cmsGetProfileInfoASCII) \
    X(cmsGetToneCurveParametricType) \
    X(cmsGetToneCurveParams) \
    X(cmsIsTag) \
    X(cmsMLUalloc) \
    X(cmsMLUfree) \
    X(cmsMLUgetWide) \
    X(cmsMLUsetASCII) \
    X(cmsOpenProfileFromMem) \
    X(cmsPipelineAlloc) \
    X(cmsPipelineFree) \
    X(cmsPipelineInsertStage) \
    X(cmsReadTag) \
    X(cmsReverseToneCurve) \
    X(cmsSaveProfileToMem) \
    X(cmsSetColorSpace) \
    X(cmsSetDeviceClass) \
    X(cmsSetLogErrorHandlerTHR) \
    X(cmsSetPCS) \
    X(cmsSetProfileVersion) \
    X(cmsStageAllocMatrix) \
    X(cmsStageAllocToneCurves) \
    X(cmsWriteTag)

#define KAVRIK_LCMS2_STUB(name) KAVRIK_LIBRARY_STUB(lcms2, name)
// Contexts, profiles and transforms made through these slots hold pointers into the library, which
// stays mapped once opened.
KAVRIK_LIBRARY_TABLE(lcms2, "liblcms2.so.2", KAVRIK_LCMS2_CALLS, KAVRIK_LCMS2_STUB)
