#pragma once
// The faults of the puzzle and sheet code as an id and its values, worded where they are shown: the
// command line in English, the windows in Russian; and the puzzle window's own texts, so that each is
// written once. Each id has one text in each language's table
// (Messages.cpp); "{N}" stands for the N-th value, and "{N|one|few|many}" for the number with the
// Russian form of the word that agrees with it.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Errors.h"

namespace velmaro {

enum class Language { kEnglish, kRussian };

enum class MessageId {
  // A puzzle file's fault, with its line where known.
  kPuzzleFileAtLine,
  kPuzzleFile,
  // Clues and runs, in every text format.
  kRunLengthMissing,
  kRunLengthTooLarge,
  kTooManyRuns,
  kNotARunLength,
  kRunOfZero,
  kTooManyLinesInBlock,
  kGoalMismatch,
  kTextHoldsControl,
  kWideTextNoCharacter,
  kWideTextEndsInside,
  kWideMatrixText,
  kOutOfMemory,
  // .g
  kGNotBlackAndWhite,
  kGColourLine,
  kGNoRowColon,
  kGNoColumnColon,
  // .non
  kNonClueOutsideBlocks,
  kNonSecondWidth,
  kNonSecondHeight,
  kNonBadWidth,
  kNonBadHeight,
  kNonSecondRows,
  kNonSecondColumns,
  kNonAfterRows,
  kNonAfterColumns,
  kNonSecondGoal,
  kNonNoRows,
  kNonNoColumns,
  kNonRowsCount,
  kNonColumnsCount,
  kNonGoalSize,
  kNonGoalHolds,
  // PBM
  kPbmNoP1,
  kPbmEndsBeforeWidth,
  kPbmEndsBeforeHeight,
  kPbmBadWidth,
  kPbmBadHeight,
  kPbmTooLarge,
  kPbmEndsBefore,
  kPbmEndsAfter,
  kPbmNotAPixel,
  // Game IDs
  kSgtOneLine,
  kSgtSizeFirst,
  kSgtRandomSeed,
  kSgtNoColon,
  kSgtUnsupportedSize,
  kSgtFewerClues,
  kSgtMoreClues,
  kSgtClueEndsInDot,
  kSgtRunMissing,
  kSgtBadRun,
  kSgtNotPartOfId,
  kSgtClueCount,
  kClueOfColumn,
  kClueOfRow,
  // XML
  kXmlTextTooLong,
  kXmlNotPuzzleSet,
  kXmlTooDeep,
  kXmlNotGrid,
  kXmlTooManyColours,
  kXmlCluesType,
  kXmlSecondRows,
  kXmlSecondColumns,
  kXmlColourCount,
  kXmlBadCount,
  kXmlNoPuzzle,
  kXmlTooManyImageRows,
  kXmlOutsideImageRow,
  kXmlImageHolds,
  kXmlUnclosedImageRow,
  kXmlImage,
  kXmlNoRowClues,
  kXmlNoColumnClues,
  kXmlEntityDeclared,
  kXmlLongName,
  kXmlTooManyAttributes,
  kXmlEndsInsideElement,
  kXmlEndsInsideComment,
  kXmlEndsInsideCdata,
  kXmlEndsInsideInstruction,
  kXmlEndsInsideDeclaration,
  kXmlEndsInsideTag,
  kXmlWrongClose,
  kXmlBadCharacter,
  kXmlParser,
  // Puzzle files as a whole
  kMatrixNotReadAsPuzzle,
  kPbmNeedsSolution,
  kMatrixNotWrittenAsPuzzle,
  kSolutionNotKnown,
  kVerdictSeveral,
  kVerdictNoSolution,
  kVerdictUndecided,
  kVerdictTooLarge,
  kVerdictCancelled,
  // Grids and clues
  kMatrixNoCells,
  kMatrixTooLarge,
  kMatrixLineLength,
  kMatrixNotADigit,
  kRowClueRun,
  kColumnClueRun,
  kRowClueTooLong,
  kColumnClueTooLong,
  kPuzzleUnsupportedSize,
  kClueCounts,
  kCluesDisagree,
  kGridNotSolving,
  kTooLargeToSolve,
  kGivenOutside,
  kRepairPictureSize,
  kThresholdRangeEmpty,
  // A grid from a picture
  kImportWidth,
  kImportHeight,
  kImportShare,
  kImportGamma,
  kImportNoPixels,
  kImportEmptyArea,
  // Sheets: their captions and notices, and why one cannot be drawn
  kMillimetres,
  kSheetPage,
  kSheetPrinterPaper,
  kSheetSolution,
  kSheetSvgSolutionTitle,
  kSheetLicense,
  kSheetShrunk,
  kSheetShrunkLandscape,
  kSheetTooSmallOnPage,
  kSheetTooSmallOnAnyPage,
  kSheetTooSmallInCells,
  kSheetDpi,
  kSheetCluesSize,
  kSheetSolutionSize,
  kSheetPdfNotWritten,
  kSheetSvgNotWritten,
  kSheetPngTooLarge,
  kSheetPngNotWritten,
  // The puzzle window's notices
  kOpenStoppedByEdit,
  kExportStopped,
  kSolveAfterSearch,
  // The puzzle window's menus, buttons, fields and file filters
  kPuzzleTitle,
  kPuzzleMenu,
  kEditMenu,
  kViewMenu,
  kCheckMenu,
  kApplyAction,
  kCloseAction,
  kUndoAction,
  kRedoAction,
  kZoomInAction,
  kZoomOutAction,
  kFitAction,
  kSecondSolutionAction,
  kGivensAction,
  kFixesAction,
  kThresholdAction,
  kSolveAction,
  kOpenPuzzleAction,
  kPrintAction,
  kExportAction,
  kImportAction,
  kRepairAction,
  kUndoRepairAction,
  kRepairMapAction,
  kStop,
  kCheckPlayerButton,
  kHintButton,
  kLegend,
  kThresholdColumn,
  kFilledColumn,
  kVerdictColumn,
  kGivensColumn,
  kChangesColumn,
  kSolveHowTo,
  kPuzzleFilesFilter,
  kPicturesFilter,
  kAllFilesFilter,
  kExportPdfSheet,
  kExportSvgSheet,
  kExportPngSheet,
  kExportNon,
  kExportXml,
  kExportG,
  kExportSgt,
  kExportPbm,
  kImportTitle,
  kKeepProportions,
  kByBrightness,
  kByLines,
  kAutoThreshold,
  kAutoLevels,
  kFileButton,
  kDoneButton,
  kCancelButton,
  kGridSizeField,
  kModeField,
  kLineShareField,
  kThresholdField,
  kGammaField,
  // The puzzle window's verdicts
  kUniqueByLines,
  kUniqueBySearch,
  kSeveralSolutions,
  kNoSolution,
  kUnsolvedTooLarge,
  kUnsolvedInTime,
  kLinePasses,
  kNoSearchNeeded,
  kCellProbes,
  kNoBranches,
  kBranchesRefuted,
  kGradeEasy,
  kGradeMedium,
  kGradeHard,
  kGradeVeryHard,
  kFewFilled,
  kManyFilled,
  kEdgeTop,
  kEdgeBottom,
  kEdgeLeft,
  kEdgeRight,
  kEmptyEdges,
  kLongClues,
  // What the puzzle window says of its work
  kChecking,
  kTitleModified,
  kTitleSolved,
  kTitleSolving,
  kApplied,
  kApplyChanges,
  kHoveredCell,
  kRowClues,
  kColumnClues,
  kGivensSearching,
  kGivensNotNeeded,
  kGivensNotFound,
  kGivensFound,
  kFixesSearching,
  kNothingToFix,
  kNoFixOfTwoCells,
  kFixesNotFound,
  kFixesFound,
  kFixCell,
  kFixFill,
  kFixClear,
  kSuggestTitle,
  kSuggestLarge,
  kAboutMinutes,
  kAboutHours,
  kReducedCopy,
  kGoOn,
  kThresholdsChecking,
  kThresholdsCheckingReduced,
  kSuggestStopped,
  kThresholdSuggested,
  kNoGoodThreshold,
  kSuggestedOnReduced,
  kThresholdChosen,
  kSolvedAll,
  kSolvedIn,
  kSolvingTime,
  kNoWrongCells,
  kWrongCells,
  kInRow,
  kInColumn,
  kHintNeedsSearch,
  kHintContradiction,
  kHintCells,
  kSearchingSolution,
  kOpenStopped,
  kSaving,
  kSaved,
  kChoosePicture,
  kImportFilled,
  kRepairSteps,
  kRepairing,
  kRepairEdited,
  kRepairStopped,
  kRepairNoCellHelps,
  kRepairOutOfLimits,
  kRepairMeanCost,
  kRepairDone,
  // The modules the programs load
  kNoOwnLocation,
  kNotAModuleName,
  kCannotLoadModule,
  kModuleLacks,
  kCount
};

class Message;

// A value in a message: text as it stands (a number, a name, a quoted piece of a file) or a message of
// its own, worded in the same language as the one that holds it.
class MessageArg {
 public:
  MessageArg(std::string text) : text_(std::move(text)) {}
  MessageArg(const char* text) : text_(text) {}
  MessageArg(std::string_view text) : text_(text) {}
  MessageArg(int number) : text_(std::to_string(number)) {}
  MessageArg(long number) : text_(std::to_string(number)) {}
  MessageArg(long long number) : text_(std::to_string(number)) {}
  MessageArg(unsigned long number) : text_(std::to_string(number)) {}
  MessageArg(unsigned long long number) : text_(std::to_string(number)) {}
  MessageArg(const Message& message);
  std::string In(Language language) const;

 private:
  std::string text_;
  std::shared_ptr<const Message> message_;
};

class Message {
 public:
  Message(MessageId id, std::vector<MessageArg> args = {});
  MessageId Id() const { return id_; }
  std::string In(Language language) const;

 private:
  MessageId id_;
  std::shared_ptr<const std::vector<MessageArg>> args_;  // shared, so that copying never throws
};

inline MessageArg::MessageArg(const Message& message) : message_(std::make_shared<const Message>(message)) {}
inline std::string MessageArg::In(Language language) const {
  return message_ ? message_->In(language) : text_;
}

// An Error whose text is the English wording, for the command line; a window words it in its own
// language.
class MessageError : public Error {
 public:
  explicit MessageError(const Message& message) : Error(message.In(Language::kEnglish)), message_(message) {}
  const Message& GetMessage() const noexcept { return message_; }

 private:
  Message message_;
};

[[noreturn]] inline void Throw(MessageId id, std::vector<MessageArg> args = {}) {
  throw MessageError(Message(id, std::move(args)));
}

// The text of the exception being handled (call inside a catch block), a MessageError worded in
// `language`, any other as CurrentErrorText gives it. Inline, so that the sheet module, which words
// its messages without the rest of the core library, need not link it.
inline std::string CurrentErrorTextIn(Language language) {
  try {
    throw;
  } catch (const MessageError& e) {
    return e.GetMessage().In(language);
  } catch (...) {
    return CurrentErrorText();
  }
}

// The table's text of `id`, placeholders and all.
std::string_view MessageTemplate(MessageId id, Language language);

}  // namespace velmaro
