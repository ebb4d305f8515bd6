/*
 * Decodes a colour JPEG straight to a half, quarter or eighth of its size. Both entry points wrap
 * their source in a jpeg::Input and share Decode. That reads the header, lets the caller pick a
 * reduction from the full size, then decodes into a new bitmap.
 */
#include "codecs/JpegReduced.h"

#include <sys/stat.h>

#include "codecs/JpegCodec.h"

namespace velmaro {

namespace {

std::optional<Bitmap> Decode(const jpeg::Input& input, const JpegReduction& choose) {
  std::optional<jpeg::Source> source;
  jpeg::Decompressor d;
  jpeg_decompress_struct& cinfo = d.cinfo;
  jpeg::ReadHeader(d, input, source);
  const std::int64_t width = cinfo.image_width, height = cinfo.image_height;
  const int reduction = choose(static_cast<int>(width), static_cast<int>(height));
  // The callback has already run here, so it is asked about greyscale files too; 1 and unlisted
  // values alike give nullopt.
  if (cinfo.jpeg_color_space == JCS_GRAYSCALE || (reduction != 2 && reduction != 4 && reduction != 8))
    return std::nullopt;
  jpeg::ChooseOutput(cinfo, false);
  cinfo.scale_num = 1;
  cinfo.scale_denom = static_cast<unsigned>(reduction);
  d.Run([&] { jpeg_start_decompress(&cinfo); });
  // Sized only now, since jpeg_start_decompress settles the output size, rounding up: 1001 pixels
  // at 1/8 give 126.
  Bitmap bitmap =
      Bitmap::ForOverwrite(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
  const jpeg::RowTarget target{bitmap.MutableScanLine(0), bitmap.Stride(), nullptr};
  const jpeg::SinkScratch scratch(target);
  d.Run([&] {
    jpeg::ReadRows(cinfo, target, scratch, cinfo.output_height);
    jpeg_finish_decompress(&cinfo);
  });
  return bitmap;
}

}  // namespace

std::optional<Bitmap> DecodeJpegReduced(std::span<const std::uint8_t> data, const JpegReduction& choose) {
  return Decode(jpeg::Input::Bytes(data), choose);
}

std::optional<Bitmap> DecodeJpegFileReduced(int fd, const JpegReduction& choose) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw Error(texts::kStreamReadError);
  return Decode(jpeg::Input{{}, fd, static_cast<std::uint64_t>(info.st_size)}, choose);
}

}  // namespace velmaro
