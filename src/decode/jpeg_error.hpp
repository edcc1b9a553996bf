#pragma once
// The libjpeg error handling every JPEG reader here shares. libjpeg's default
// handler prints and exits; this one formats the message and longjmps back to
// the call that started the step, which then fails the read with the text.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace decode::jpeg_error {

struct Err {
    jpeg_error_mgr pub;  // first, so libjpeg's pointer to it is a pointer to Err
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Points `cinfo` at `err`: faults format the message into err.message and
// longjmp to err.jump. Warnings about recoverable damage are dropped, except
// image data that ends before the last row (the file ends, or a marker cuts
// the scan short): libjpeg would fill the rest with grey and call it a
// success, and that photo would then be exported half grey.
void install(jpeg_decompress_struct& cinfo, Err& err);

// The Err behind a libjpeg object that went through install().
Err& of(j_common_ptr c);

}  // namespace decode::jpeg_error
