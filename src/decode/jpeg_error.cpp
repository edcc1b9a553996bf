/*
 * Installs libjpeg handlers that leave by longjmp, so a caller must have armed err.jump with
 * setjmp before any libjpeg call that can fail.
 */
#include "decode/jpeg_error.hpp"

#include <jerror.h>

namespace decode::jpeg_error {
namespace {

[[noreturn]] void on_error(j_common_ptr c) {
    Err& err = of(c);
    (*c->err->format_message)(c, err.message);
    std::longjmp(err.jump, 1);
}

void on_message(j_common_ptr c, int level) {
    if (level == -1 && (c->err->msg_code == JWRN_JPEG_EOF || c->err->msg_code == JWRN_HIT_MARKER)) on_error(c);
}

}  // namespace

void install(jpeg_decompress_struct& cinfo, Err& err) {
    cinfo.err = jpeg_std_error(&err.pub);
    // jpeg_std_error fills in every handler, so these overrides must follow it.
    err.pub.error_exit = on_error;
    err.pub.emit_message = on_message;
}

Err& of(j_common_ptr c) { return *reinterpret_cast<Err*>(c->err); }

}  // namespace decode::jpeg_error
