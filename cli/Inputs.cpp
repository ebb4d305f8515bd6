/*
 * Turns an input name into a picture in memory: standard input goes through its device path,
 * decoding follows the content, and an empty result is an error only where the caller asks for
 * pixels.
 */
#include "cli/Inputs.h"

#include "core/Errors.h"
#include "core/WindowTexts.h"
#include "files/PictureFiles.h"

namespace velmaro::cli {

std::string InputPath(const std::string& input) { return input == kStandardInput ? "/dev/stdin" : input; }

Bitmap OpenPicture(const std::string& input, bool mustHoldPixels, unsigned threads) {
  Bitmap picture = OpenPictureByContent(InputPath(input), threads);
  return mustHoldPixels ? HoldingPixels(std::move(picture)) : picture;
}

Bitmap HoldingPixels(Bitmap picture) {
  // The windows refuse these commands on an empty working picture.
  if (picture.IsEmpty()) throw Error(texts::kNoPicture);
  return picture;
}

}  // namespace velmaro::cli
