// The window loads the font configuration itself (test main does too); what it loads must be what
// fontconfig's own start gives: the same fonts, and every name matched to the same file.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QWidget>
#include <set>
#include <string>

namespace {

std::set<std::string> FontFiles(FcConfig* config) {
  FcPattern* any = FcPatternCreate();
  FcObjectSet* file = FcObjectSetBuild(FC_FILE, nullptr);
  FcFontSet* fonts = FcFontList(config, any, file);
  std::set<std::string> files;
  for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &name) == FcResultMatch)
      files.insert(reinterpret_cast<const char*>(name));
  }
  if (fonts != nullptr) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(file);
  FcPatternDestroy(any);
  return files;
}

int DescribedFiles(FcConfig* config) {
  FcConfigFileInfoIter it;
  FcConfigFileInfoIterInit(config, &it);
  int count = 0;
  do {
    FcChar8* name = nullptr;
    if (FcConfigFileInfoIterGet(config, &it, &name, nullptr, nullptr) == FcTrue) {
      ++count;
      FcStrFree(name);
    }
  } while (FcConfigFileInfoIterNext(config, &it) == FcTrue);
  return count;
}

std::string MatchedFile(FcConfig* config, const char* request) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(request));
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  std::string file = "(none)";
  FcChar8* name = nullptr;
  if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &name) == FcResultMatch)
    file = reinterpret_cast<const char*>(name);
  // Rendering settings the rules set, beside the file.
  FcBool antialias = FcFalse;
  int hintstyle = -1;
  if (match != nullptr) {
    FcPatternGetBool(match, FC_ANTIALIAS, 0, &antialias);
    FcPatternGetInteger(match, FC_HINT_STYLE, 0, &hintstyle);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return file + " antialias " + std::to_string(antialias) + " hintstyle " + std::to_string(hintstyle);
}

TEST(FontConfigurationTest, IsWhatFontconfigItselfLoads) {
  // Making a widget's font real has Qt use the current configuration: it must be ours, already there.
  QWidget widget;
  EXPECT_FALSE(QFontInfo(widget.font()).family().isEmpty());
  FcConfig* ours = FcConfigReference(nullptr);
  FcConfig* own = FcInitLoadConfigAndFonts();
  ASSERT_NE(ours, nullptr);
  ASSERT_NE(own, nullptr);
  ASSERT_NE(ours, own);
  const std::set<std::string> files = FontFiles(ours);
  EXPECT_FALSE(files.empty());
  EXPECT_EQ(files, FontFiles(own));
  for (const char* request : {"MS Sans Serif", "Microsoft Sans Serif", "Arial", "Liberation Sans:bold",
                              "sans-serif", "serif", "monospace", "Times New Roman:italic",
                              "DejaVu Sans:lang=ru", "Courier New:pixelsize=11", "Unheard Of Family"})
    EXPECT_EQ(MatchedFile(ours, request), MatchedFile(own, request)) << request;
  // Only fontconfig's own start reads the optional files it merely describes (Debian ships some).
  EXPECT_LT(DescribedFiles(ours), DescribedFiles(own));
  FcConfigDestroy(own);
  FcConfigDestroy(ours);
}

}  // namespace
