#pragma once
// Row functions of matrix creation, black-and-white conversion and matrix decoding.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Bitmap.h"
#include "core/Errors.h"
#include "files/MatrixText.h"

namespace velmaro::imaging {

// Line of '0'/'1' for row y of the picture (line is replaced), as matrix creation makes it.
void MatrixRow(const Bitmap& picture, int y, int threshold, std::string& line);
// The same for a row of `width` 24-bit pixels (blue, green, red), written to out[0..width).
void MatrixLineBGR(const std::uint8_t* bgr, int width, int threshold, char* out);
// The same for four-byte pixels (blue, green, red, a byte of no meaning), as decoded JPEG rows come.
void MatrixLineBGRX(const std::uint8_t* bgrx, int width, int threshold, char* out);
// Empties the text and gives it room for the whole matrix of the picture, so appending its lines never
// moves the text.
void ClearForMatrix(MatrixText& text, const Bitmap& picture);
// Black-and-white conversion of row y in place (0 black, 0xFFFFFF white).
void BlackWhiteRow(Bitmap& picture, int y, int threshold);
// The same for many rows of one picture (or pictures of its format and colour table), what each row
// needs worked out once: a table from each byte of indexes (1, 4 or 8 bits a pixel) to the byte the
// conversion gives.
class BlackWhite {
 public:
  BlackWhite(const Bitmap& picture, int threshold);
  void Row(Bitmap& picture, int y) const;

 private:
  int threshold_;
  bool indexed_ = false;
  std::uint8_t byteMap_[256] = {};
};

struct DecodeSize {
  int width;
  int height;
  bool operator==(const DecodeSize&) const = default;
};
DecodeSize ComputeDecodeSize(const MatrixText& text);  // the size computation of decoding, exactly

// A matrix cell that is not a digit; the cells before it in its row are decoded already.
class DecodeCellError : public Error {
 public:
  DecodeCellError(const std::string& cell, int column);
  std::string cell;  // the character read, empty past the end of the text
  int column;
  int line = 0;  // the text's line, from 1, where a caller that knows it sets it; 0 otherwise
};

// Decodes picture row y from the current text (its first line, read by CharAt(x) for x = 0..W-1).
// A cell that is not "0".."9" throws DecodeCellError (what() is "'%s' is not a valid integer value" with the
// cell's character shown as Windows-1251, empty for a cell past the end) and carries .column; the cells
// before it in that row are written already.
void DecodeRow(const MatrixText& text, Bitmap& picture, int y);
// Decoding's verdict on a row of `width` cells without a picture: throws what DecodeRow throws when
// `text` is the current text (from its row's first character on).
void CheckDecodeRow(std::string_view text, int width);

}  // namespace velmaro::imaging
