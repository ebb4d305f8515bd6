#pragma once
// The picture formats the command line writes beside bitmaps and JPEG: PNG through libpng, TIFF through
// libtiff, PBM as netpbm writes it. None of them needs Qt. Only the command line links this library, so
// the window starts without libtiff and the libraries it brings; libpng and libtiff themselves are in the
// module libvelmaro-writers.so (writers/encoders/), loaded by the first PNG or TIFF written.
#include <functional>
#include <string>

#include "core/Bitmap.h"
#include "core/ByteSink.h"
#include "files/Files.h"

namespace velmaro {

enum class OutputFormat { Bmp, Jpeg, Png, Pbm, Tiff };

// WritePicture (files/PictureFiles.h) for every format the command line writes.
PendingFile WriteOutputPicture(const Bitmap& bitmap, OutputFormat format,
                               const std::function<PendingFile()>& open);

// The line --version of the command line adds below PictureLibraryVersions: "libtiff 4.5.0\n", the
// version built against.
std::string TiffLibraryVersion();

// 8-bit RGB, no alpha, the library's default compression. Throws Error("PNG error: ...") for a picture
// libpng refuses (one without pixels).
void EncodePng(const Bitmap& bitmap, const ByteSink& write);
// One page, 8-bit RGB, LZW with the horizontal predictor. Throws Error("TIFF error: ...").
void EncodeTiff(const Bitmap& bitmap, const ByteSink& write);
// Raw PBM (P4) as netpbm's tools write it: "P4\nW H\n", then the rows, eight pixels a byte, the first in
// the high bit, 1 for black, each row padded to a whole byte. A pixel is black when its grey level is
// below the middle, which sorts the pixels of a black-and-white picture exactly; the command line makes
// the picture black and white at its threshold first.
void EncodePbm(const Bitmap& bitmap, const ByteSink& write);

}  // namespace velmaro
