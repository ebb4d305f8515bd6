/*
 * Words a message id and its values in English or Russian. Each language has a constant table in
 * which an id's number is the position of its text, and build-time checks demand that order, so a
 * lookup is a plain index. Message::In gets the template from MessageTemplate, walks it once,
 * copies ordinary characters and puts values in place of the placeholders. A value may be a
 * message itself, so the wording recurses in the same language. Where a placeholder carries word
 * forms, RussianForm picks the one that agrees with the number just inserted.
 */
#include "core/Messages.h"

#include <array>
#include <cstdlib>

namespace velmaro {

namespace {

// One row of a language's table. Rows hold only an enum value and a view of a string literal, so a
// whole table can be a compile-time constant and needs no set-up when the program starts.
struct Entry {
  // Read by InOrder alone: MessageTemplate goes by position and never compares this field. It is
  // what lets the build notice a row in the wrong place.
  MessageId id;
  // Points at a string literal, which lives as long as the program, so views of it can be handed
  // out freely.
  std::string_view text;
};

using M = MessageId;
// The enumerators have no explicit values, so they count up from 0 and the last one, kCount,
// equals the number of ids before it. A new id has to go before kCount, and its rows at the same
// position in both tables.
constexpr std::size_t kIds = static_cast<std::size_t>(M::kCount);

// The outer braces belong to std::array, the inner ones to the plain array inside it. The digit in
// a placeholder names a value's position in the argument list, so both languages must agree on
// what each digit means, while a sentence may use them in any order. No build-time check compares
// the placeholders of the two tables. In kSheetTooSmallOnPage, {4}{5} stand side by side: a space
// between them has to come from the values themselves.
constexpr std::array<Entry, kIds> kEnglish = {{
    {M::kPuzzleFileAtLine, "Puzzle file, line {1}: {2}"},
    {M::kPuzzleFile, "Puzzle file: {1}"},
    {M::kRunLengthMissing, "a run length is missing in \"{1}\""},
    {M::kRunLengthTooLarge, "the run length {1} is too large"},
    {M::kTooManyRuns, "too many runs"},
    {M::kNotARunLength, "\"{1}\" is not a run length"},
    {M::kRunOfZero, "a run of 0 cells in \"{1}\""},
    {M::kTooManyLinesInBlock, "too many lines in the block"},
    {M::kGoalMismatch, "the goal does not match the clues"},
    {M::kTextHoldsControl, "the text holds the control character U+{1}"},
    {M::kWideTextNoCharacter, "the {1} text holds a code that is no character"},
    {M::kWideTextEndsInside, "the {1} text ends inside a character"},
    {M::kWideMatrixText,
     "the file is {1} text of none of the puzzle formats, and a matrix text is 8-bit text"},
    {M::kOutOfMemory, "out of memory"},
    {M::kGNotBlackAndWhite, "colour, triangle and triddler puzzles are not supported"},
    {M::kGColourLine, "\"{1}\": colour puzzles are not supported"},
    {M::kGNoRowColon, "no line starts with \":\" before the row clues"},
    {M::kGNoColumnColon, "no line starts with \":\" before the column clues"},
    {M::kNonClueOutsideBlocks, "a clue outside the rows and columns blocks"},
    {M::kNonSecondWidth, "a second width"},
    {M::kNonSecondHeight, "a second height"},
    {M::kNonBadWidth, "the width \"{1}\" is not a positive number"},
    {M::kNonBadHeight, "the height \"{1}\" is not a positive number"},
    {M::kNonSecondRows, "a second rows block"},
    {M::kNonSecondColumns, "a second columns block"},
    {M::kNonAfterRows, "unexpected \"{1}\" after rows"},
    {M::kNonAfterColumns, "unexpected \"{1}\" after columns"},
    {M::kNonSecondGoal, "a second goal"},
    {M::kNonNoRows, "the rows block is missing"},
    {M::kNonNoColumns, "the columns block is missing"},
    {M::kNonRowsCount, "the rows block has {1} lines, the height is {2}"},
    {M::kNonColumnsCount, "the columns block has {1} lines, the width is {2}"},
    {M::kNonGoalSize, "the goal has {1} cells, the puzzle {2}"},
    {M::kNonGoalHolds, "the goal holds \"{1}\""},
    {M::kPbmNoP1, "a plain PBM picture starts with \"P1\""},
    {M::kPbmEndsBeforeWidth, "the picture ends before its width"},
    {M::kPbmEndsBeforeHeight, "the picture ends before its height"},
    {M::kPbmBadWidth, "the width \"{1}\" is not a positive number of at most {2}"},
    {M::kPbmBadHeight, "the height \"{1}\" is not a positive number of at most {2}"},
    {M::kPbmTooLarge, "a picture of {1} x {2} pixels is too large for a puzzle"},
    {M::kPbmEndsBefore, "the picture ends before its {1} pixels"},
    {M::kPbmEndsAfter, "the picture ends after {1} of its {2} pixels"},
    {M::kPbmNotAPixel, "\"{1}\" is not a pixel"},
    {M::kSgtOneLine, "a game ID is one line"},
    {M::kSgtSizeFirst, "a game ID starts with its size, as in 10x10:"},
    {M::kSgtRandomSeed, "\"{1}\" is a random seed, not a game ID"},
    {M::kSgtNoColon, "the size is not followed by \":\""},
    {M::kSgtUnsupportedSize, "a puzzle of {1} x {2} cells is not supported"},
    {M::kSgtFewerClues, "the game ID has fewer clues than its {1} x {2} cells need"},
    {M::kSgtMoreClues, "the game ID has more clues than its {1} x {2} cells need"},
    {M::kSgtClueEndsInDot, "the clue of {1} ends in \".\""},
    {M::kSgtRunMissing, "a run length is missing in the clue of {1}"},
    {M::kSgtBadRun, "the clue of {1} holds a run that is not a positive number"},
    {M::kSgtNotPartOfId, "\"{1}\" is not part of a game ID"},
    {M::kSgtClueCount, "the game ID has {1} clues, its {2} x {3} cells need {4}"},
    {M::kClueOfColumn, "column {1}"},
    {M::kClueOfRow, "row {1}"},
    {M::kXmlTextTooLong, "text too long"},
    {M::kXmlNotPuzzleSet, "<{1}> is not a webpbn puzzle set"},
    {M::kXmlTooDeep, "elements nested too deeply"},
    {M::kXmlNotGrid, "a puzzle of type \"{1}\" is not a grid"},
    {M::kXmlTooManyColours, "too many colours"},
    {M::kXmlCluesType, "clues of type \"{1}\"; rows or columns expected"},
    {M::kXmlSecondRows, "a second block of rows clues"},
    {M::kXmlSecondColumns, "a second block of columns clues"},
    {M::kXmlColourCount, "colour puzzles are not supported (a count of {1})"},
    {M::kXmlBadCount, "the count \"{1}\" is not a positive number"},
    {M::kXmlNoPuzzle, "no <puzzle> in the file"},
    {M::kXmlTooManyImageRows, "too many rows in the image"},
    {M::kXmlOutsideImageRow, "\"{1}\" outside an image row"},
    {M::kXmlImageHolds, "the image holds \"{1}\", which is neither the puzzle's colour nor its background"},
    {M::kXmlUnclosedImageRow, "an image row without its closing \"|\""},
    {M::kXmlImage, "the image: {1}"},
    {M::kXmlNoRowClues, "the row clues are missing"},
    {M::kXmlNoColumnClues, "the column clues are missing"},
    {M::kXmlEntityDeclared, "the file declares the entity \"{1}\"; entity declarations are not read"},
    {M::kXmlLongName, "a name longer than 64 characters"},
    {M::kXmlTooManyAttributes, "too many attributes"},
    {M::kXmlEndsInsideElement, "the file ends inside <{1}>"},
    {M::kXmlEndsInsideComment, "the file ends inside a comment"},
    {M::kXmlEndsInsideCdata, "the file ends inside a CDATA section"},
    {M::kXmlEndsInsideInstruction, "the file ends inside a processing instruction"},
    {M::kXmlEndsInsideDeclaration, "the file ends inside a declaration"},
    {M::kXmlEndsInsideTag, "the file ends inside a tag"},
    {M::kXmlWrongClose, "</{1}> closes <{2}>"},
    {M::kXmlBadCharacter, "\"{1}\" is a character XML does not allow"},
    {M::kXmlParser, "{1}"},
    {M::kMatrixNotReadAsPuzzle, "A matrix text is not read as a puzzle file"},
    {M::kPbmNeedsSolution, "A PBM picture needs the puzzle's solution"},
    {M::kMatrixNotWrittenAsPuzzle, "A matrix text is not written as a puzzle file"},
    {M::kSolutionNotKnown, "The puzzle's solution is not known ({1})"},
    {M::kVerdictSeveral, "several solutions"},
    {M::kVerdictNoSolution, "no solution"},
    {M::kVerdictUndecided, "undecided within the timeout"},
    {M::kVerdictTooLarge, "undecided: too large to search"},
    {M::kVerdictCancelled, "undecided: cancelled"},
    {M::kMatrixNoCells, "The matrix has no cells"},
    {M::kMatrixTooLarge, "The matrix is too large for a puzzle: {1} x {2} cells"},
    {M::kMatrixLineLength, "Matrix line {1} has {2} cells, the first line has {3}"},
    {M::kMatrixNotADigit, "Matrix line {1}, cell {2} is not a digit"},
    {M::kRowClueRun, "The clue of row {1} holds a run of {2}"},
    {M::kColumnClueRun, "The clue of column {1} holds a run of {2}"},
    {M::kRowClueTooLong, "The clue of row {1} ({2}) needs {3} cells, the row has {4}"},
    {M::kColumnClueTooLong, "The clue of column {1} ({2}) needs {3} cells, the column has {4}"},
    {M::kPuzzleUnsupportedSize, "A puzzle of {1} x {2} cells is not supported"},
    {M::kClueCounts, "The puzzle has {1} row clues and {2} column clues for {3} x {4} cells"},
    {M::kCluesDisagree, "The row clues fill {1} cells and the column clues {2}: the puzzle has no solution"},
    {M::kGridNotSolving, "The grid does not solve the clues"},
    {M::kTooLargeToSolve, "The puzzle is too large to solve"},
    {M::kGivenOutside, "A given lies outside the grid: row {1}, column {2}"},
    {M::kRepairPictureSize, "The picture has {1} pixels, the grid {2} cells"},
    {M::kThresholdRangeEmpty, "The threshold range {1} to {2} is empty"},
    {M::kImportWidth, "The grid's width must be 1 to {1}, not {2}"},
    {M::kImportHeight, "The grid's height must be 1 to {1}, not {2}"},
    {M::kImportShare, "The share of dark pixels must be above 0 and at most 1"},
    {M::kImportGamma, "The gamma must be 0.1 to 10"},
    {M::kImportNoPixels, "The picture has no pixels"},
    {M::kImportEmptyArea, "The rectangle holds nothing of the picture"},
    {M::kMillimetres, "{1} mm"},
    {M::kSheetPage, "{1}"},
    {M::kSheetPrinterPaper, "the printer's paper"},
    {M::kSheetSolution, "Solution"},
    {M::kSheetSvgSolutionTitle, "{1} (solution)"},
    {M::kSheetLicense, "License: {1}"},
    {M::kSheetShrunk, "Cells of {1} instead of {2}, so that the puzzle fits on {3}."},
    {M::kSheetShrunkLandscape, "Cells of {1} instead of {2}, so that the puzzle fits on {3} (landscape)."},
    {M::kSheetTooSmallOnPage,
     "The clue numbers would be smaller than {1} on {2} (cells of {3}); the smallest page that holds the "
     "puzzle "
     "is {4}{5}"},
    {M::kSheetTooSmallOnAnyPage,
     "The clue numbers would be smaller than {1} on {2} (cells of {3}); no page up to A0 holds the puzzle"},
    {M::kSheetTooSmallInCells,
     "The clue numbers would be smaller than {1} in cells of {2}; cells of at least {3}{4} keep them "
     "readable"},
    {M::kSheetDpi, "A resolution of {1} dpi is not supported ({2} to {3})"},
    {M::kSheetCluesSize, "The sheet's clues do not match its size"},
    {M::kSheetSolutionSize, "The sheet's solution does not match its size"},
    {M::kSheetPdfNotWritten, "The PDF could not be written"},
    {M::kSheetSvgNotWritten, "The SVG could not be written"},
    {M::kSheetPngTooLarge, "A PNG of {1} x {2} pixels is too large; a lower --dpi makes a smaller one"},
    {M::kSheetPngNotWritten, "The PNG could not be written: {1}"},
    {M::kOpenStoppedByEdit, "Opening stopped: the grid was edited, and the edit stays"},
    {M::kExportStopped, "Export stopped: the file was not written"},
    {M::kSolveAfterSearch, "Solving can start once the opened file's solution is found"},
    {M::kNoOwnLocation, "The program cannot find its own location (/proc/self/exe)"},
    {M::kNotAModuleName, "Not a module name: {1}"},
    {M::kCannotLoadModule, "Cannot load the module \"{1}\". {2}"},
    {M::kModuleLacks, "The module \"{1}\" has no {2}"},
}};

// Rows follow the same order as the English ones. Some are phrases in the grammatical case their
// surroundings need: «строки {1}» from kClueOfRow fits after «подсказка» in kSgtClueEndsInDot, so
// a change to one wording can break the other. Word forms also follow the sentence: after «из» in
// kPbmEndsAfter they are «пикселя|пикселей|пикселей», which repeats a form so that all three
// places are filled. With the value 21 that gives «21 пикселя», with 5 «5 пикселей».
constexpr std::array<Entry, kIds> kRussian = {{
    {M::kPuzzleFileAtLine, "Файл головоломки, строка {1}: {2}"},
    {M::kPuzzleFile, "Файл головоломки: {1}"},
    {M::kRunLengthMissing, "не хватает длины блока в «{1}»"},
    {M::kRunLengthTooLarge, "длина блока {1} слишком велика"},
    {M::kTooManyRuns, "слишком много блоков"},
    {M::kNotARunLength, "«{1}» — не длина блока"},
    {M::kRunOfZero, "блок из 0 клеток в «{1}»"},
    {M::kTooManyLinesInBlock, "слишком много строк в разделе"},
    {M::kGoalMismatch, "решение не сходится с подсказками"},
    {M::kTextHoldsControl, "в тексте есть управляющий символ U+{1}"},
    {M::kWideTextNoCharacter, "в тексте {1} есть код, который не обозначает символ"},
    {M::kWideTextEndsInside, "текст {1} обрывается посреди символа"},
    {M::kWideMatrixText,
     "файл в кодировке {1} не подходит ни к одному формату головоломок, а матрица — 8-битный текст"},
    {M::kOutOfMemory, "не хватает памяти"},
    {M::kGNotBlackAndWhite, "цветные и треугольные головоломки и триддлеры не поддерживаются"},
    {M::kGColourLine, "«{1}»: цветные головоломки не поддерживаются"},
    {M::kGNoRowColon, "перед подсказками строк нет строки, начинающейся с «:»"},
    {M::kGNoColumnColon, "перед подсказками столбцов нет строки, начинающейся с «:»"},
    {M::kNonClueOutsideBlocks, "подсказка вне разделов rows и columns"},
    {M::kNonSecondWidth, "ширина (width) задана второй раз"},
    {M::kNonSecondHeight, "высота (height) задана второй раз"},
    {M::kNonBadWidth, "ширина «{1}» — не положительное число"},
    {M::kNonBadHeight, "высота «{1}» — не положительное число"},
    {M::kNonSecondRows, "второй раздел rows"},
    {M::kNonSecondColumns, "второй раздел columns"},
    {M::kNonAfterRows, "лишнее «{1}» после rows"},
    {M::kNonAfterColumns, "лишнее «{1}» после columns"},
    {M::kNonSecondGoal, "решение (goal) задано второй раз"},
    {M::kNonNoRows, "нет раздела rows"},
    {M::kNonNoColumns, "нет раздела columns"},
    {M::kNonRowsCount, "в разделе rows {1|строка|строки|строк}, а высота — {2}"},
    {M::kNonColumnsCount, "в разделе columns {1|строка|строки|строк}, а ширина — {2}"},
    {M::kNonGoalSize, "в решении (goal) {1|клетка|клетки|клеток}, а в головоломке — {2}"},
    {M::kNonGoalHolds, "в решении (goal) есть «{1}»"},
    {M::kPbmNoP1, "картинка plain PBM начинается с «P1»"},
    {M::kPbmEndsBeforeWidth, "картинка обрывается до ширины"},
    {M::kPbmEndsBeforeHeight, "картинка обрывается до высоты"},
    {M::kPbmBadWidth, "ширина «{1}» — не положительное число до {2}"},
    {M::kPbmBadHeight, "высота «{1}» — не положительное число до {2}"},
    {M::kPbmTooLarge, "картинка {1} x {2} слишком велика для головоломки"},
    {M::kPbmEndsBefore, "картинка обрывается, в ней меньше {1|пикселя|пикселей|пикселей}"},
    {M::kPbmEndsAfter, "картинка обрывается после {1} из {2|пикселя|пикселей|пикселей}"},
    {M::kPbmNotAPixel, "«{1}» — не пиксель"},
    {M::kSgtOneLine, "код игры занимает одну строку"},
    {M::kSgtSizeFirst, "код игры начинается с размера, например 10x10:"},
    {M::kSgtRandomSeed, "«{1}» — случайное зерно, а не код игры"},
    {M::kSgtNoColon, "после размера нет «:»"},
    {M::kSgtUnsupportedSize, "головоломка {1} x {2} не поддерживается"},
    {M::kSgtFewerClues, "в коде игры меньше подсказок, чем нужно сетке {1} x {2}"},
    {M::kSgtMoreClues, "в коде игры больше подсказок, чем нужно сетке {1} x {2}"},
    {M::kSgtClueEndsInDot, "подсказка {1} кончается на «.»"},
    {M::kSgtRunMissing, "в подсказке {1} не хватает длины блока"},
    {M::kSgtBadRun, "в подсказке {1} блок — не положительное число"},
    {M::kSgtNotPartOfId, "«{1}» не может входить в код игры"},
    {M::kSgtClueCount, "в коде игры {1|подсказка|подсказки|подсказок}, а сетке {2} x {3} нужно {4}"},
    {M::kClueOfColumn, "столбца {1}"},
    {M::kClueOfRow, "строки {1}"},
    {M::kXmlTextTooLong, "слишком длинный текст"},
    {M::kXmlNotPuzzleSet, "<{1}> — не набор головоломок webpbn"},
    {M::kXmlTooDeep, "слишком глубокая вложенность элементов"},
    {M::kXmlNotGrid, "головоломка типа «{1}» — не сетка"},
    {M::kXmlTooManyColours, "слишком много цветов"},
    {M::kXmlCluesType, "подсказки типа «{1}»; ожидались rows или columns"},
    {M::kXmlSecondRows, "второй набор подсказок rows"},
    {M::kXmlSecondColumns, "второй набор подсказок columns"},
    {M::kXmlColourCount, "цветные головоломки не поддерживаются (блок цвета {1})"},
    {M::kXmlBadCount, "длина блока «{1}» — не положительное число"},
    {M::kXmlNoPuzzle, "в файле нет <puzzle>"},
    {M::kXmlTooManyImageRows, "слишком много строк в картинке"},
    {M::kXmlOutsideImageRow, "«{1}» вне строки картинки"},
    {M::kXmlImageHolds, "в картинке есть «{1}»: это ни цвет головоломки, ни её фон"},
    {M::kXmlUnclosedImageRow, "строка картинки без закрывающей «|»"},
    {M::kXmlImage, "картинка: {1}"},
    {M::kXmlNoRowClues, "нет подсказок строк"},
    {M::kXmlNoColumnClues, "нет подсказок столбцов"},
    {M::kXmlEntityDeclared, "в файле объявлена сущность «{1}»; объявления сущностей не читаются"},
    {M::kXmlLongName, "имя длиннее 64 символов"},
    {M::kXmlTooManyAttributes, "слишком много атрибутов"},
    {M::kXmlEndsInsideElement, "файл обрывается внутри <{1}>"},
    {M::kXmlEndsInsideComment, "файл обрывается внутри комментария"},
    {M::kXmlEndsInsideCdata, "файл обрывается внутри раздела CDATA"},
    {M::kXmlEndsInsideInstruction, "файл обрывается внутри инструкции обработки"},
    {M::kXmlEndsInsideDeclaration, "файл обрывается внутри объявления"},
    {M::kXmlEndsInsideTag, "файл обрывается внутри тега"},
    {M::kXmlWrongClose, "</{1}> закрывает <{2}>"},
    {M::kXmlBadCharacter, "«{1}» — символ, недопустимый в XML"},
    {M::kXmlParser, "ошибка XML ({1})"},
    {M::kMatrixNotReadAsPuzzle, "Матрица не читается как файл головоломки"},
    {M::kPbmNeedsSolution, "Для картинки PBM нужно решение головоломки"},
    {M::kMatrixNotWrittenAsPuzzle, "Матрица не записывается как файл головоломки"},
    {M::kSolutionNotKnown, "Решение головоломки неизвестно ({1})"},
    {M::kVerdictSeveral, "несколько решений"},
    {M::kVerdictNoSolution, "нет решения"},
    {M::kVerdictUndecided, "не решено за отведённое время"},
    {M::kVerdictTooLarge, "не решено: слишком велика для перебора"},
    {M::kVerdictCancelled, "не решено: проверка остановлена"},
    {M::kMatrixNoCells, "В матрице нет клеток"},
    {M::kMatrixTooLarge, "Матрица слишком велика для головоломки: {1} x {2}"},
    {M::kMatrixLineLength, "В строке матрицы {1} клеток: {2}, а в первой строке — {3}"},
    {M::kMatrixNotADigit, "Строка матрицы {1}, клетка {2}: не цифра"},
    {M::kRowClueRun, "В подсказке строки {1} блок длины {2}"},
    {M::kColumnClueRun, "В подсказке столбца {1} блок длины {2}"},
    {M::kRowClueTooLong, "Подсказка строки {1} ({2}) занимает {3|клетку|клетки|клеток}, а в строке их {4}"},
    {M::kColumnClueTooLong,
     "Подсказка столбца {1} ({2}) занимает {3|клетку|клетки|клеток}, а в столбце их {4}"},
    {M::kPuzzleUnsupportedSize, "Головоломка {1} x {2} не поддерживается"},
    {M::kClueCounts, "Подсказок строк: {1}, столбцов: {2}, а сетка {3} x {4}"},
    {M::kCluesDisagree,
     "Подсказки строк закрашивают {1|клетку|клетки|клеток}, а подсказки столбцов — {2}: у головоломки нет "
     "решения"},
    {M::kGridNotSolving, "Сетка не сходится с подсказками"},
    {M::kTooLargeToSolve, "Головоломка слишком велика, чтобы её решить"},
    {M::kGivenOutside, "Подсказка вне сетки: строка {1}, столбец {2}"},
    {M::kRepairPictureSize, "В картинке {1|пиксель|пикселя|пикселей}, а в сетке {2|клетка|клетки|клеток}"},
    {M::kThresholdRangeEmpty, "Диапазон порогов от {1} до {2} пуст"},
    {M::kImportWidth, "Ширина сетки должна быть от 1 до {1}, а не {2}"},
    {M::kImportHeight, "Высота сетки должна быть от 1 до {1}, а не {2}"},
    {M::kImportShare, "Доля тёмных пикселей должна быть больше 0 и не больше 1"},
    {M::kImportGamma, "Гамма должна быть от 0.1 до 10"},
    {M::kImportNoPixels, "В картинке нет пикселей"},
    {M::kImportEmptyArea, "Прямоугольник не захватывает картинку"},
    {M::kMillimetres, "{1} мм"},
    {M::kSheetPage, "листе {1}"},
    {M::kSheetPrinterPaper, "бумаге принтера"},
    {M::kSheetSolution, "Решение"},
    {M::kSheetSvgSolutionTitle, "{1} (решение)"},
    {M::kSheetLicense, "Лицензия: {1}"},
    {M::kSheetShrunk, "Клетки по {1} вместо {2}, чтобы головоломка поместилась на {3}."},
    {M::kSheetShrunkLandscape,
     "Клетки по {1} вместо {2}, чтобы головоломка поместилась на {3} в альбомной ориентации."},
    {M::kSheetTooSmallOnPage,
     "Цифры подсказок были бы мельче {1} на {2} (клетки по {3}); головоломку вмещает лист не меньше {4}{5}"},
    {M::kSheetTooSmallOnAnyPage,
     "Цифры подсказок были бы мельче {1} на {2} (клетки по {3}); её не вмещает ни один лист до A0"},
    {M::kSheetTooSmallInCells,
     "Цифры подсказок были бы мельче {1} в клетках по {2}; их сохранят читаемыми клетки не меньше {3}{4}"},
    {M::kSheetDpi, "Разрешение {1} dpi не поддерживается (можно от {2} до {3})"},
    {M::kSheetCluesSize, "Подсказки листа не совпадают с его размером"},
    {M::kSheetSolutionSize, "Решение на листе не совпадает с его размером"},
    {M::kSheetPdfNotWritten, "Не удалось записать PDF"},
    {M::kSheetSvgNotWritten, "Не удалось записать SVG"},
    {M::kSheetPngTooLarge,
     "PNG {1} x {2|пиксель|пикселя|пикселей} слишком велик; с меньшим --dpi он будет меньше"},
    {M::kSheetPngNotWritten, "Не удалось записать PNG: {1}"},
    {M::kOpenStoppedByEdit, "Открытие остановлено: сетка изменена, правка остаётся"},
    {M::kExportStopped, "Экспорт остановлен: файл не записан"},
    {M::kSolveAfterSearch, "Решать можно будет, когда найдётся решение открытого файла"},
    {M::kNoOwnLocation, "Программа не может найти, где она лежит (/proc/self/exe)"},
    {M::kNotAModuleName, "Это не имя модуля: {1}"},
    {M::kCannotLoadModule, "Не удалось загрузить модуль «{1}». {2}"},
    {M::kModuleLacks, "В модуле «{1}» нет {2}"},
}};

// Each table lists every id once, in the enum's order, so that an id is its index.
constexpr bool InOrder(const std::array<Entry, kIds>& table) {
  // Runs over the full array size and not over the rows written out: an array given fewer
  // initialisers than kIds fills the rest with id 0 and an empty text, and these must be looked at
  // too. More rows than kIds do not compile in the first place.
  for (std::size_t i = 0; i < kIds; ++i) {
    // Comparing the id with the position finds swapped, skipped and repeated rows at once. If the
    // first two rows changed places, row 0 would hold kPuzzleFile, whose number is 1, and the
    // check would fail at i = 0. The test for an empty text is needed besides, since a row with
    // the right id but no wording would otherwise pass.
    if (static_cast<std::size_t>(table[i].id) != i || table[i].text.empty()) return false;
  }
  // Reached only when each position holds its own id and some text. Whether the text has the right
  // placeholders is not part of the answer.
  return true;
}
// Evaluated by the compiler, so a misplaced row stops the build and costs nothing at run time.
// MessageTemplate relies on this, as it would otherwise return another id's text without any sign
// of it.
static_assert(InOrder(kEnglish), "the English table misses an id or is out of order");
// Each table needs its own check: a row added to one language only leaves the other one shifted or
// short.
static_assert(InOrder(kRussian), "the Russian table misses an id or is out of order");

// The Russian word form for `number`: one (1, 21), few (2-4, 22-24) or many (0, 5-20, 25...).
std::string_view RussianForm(std::string_view number, std::string_view forms) {
  // The forms arrive without the number and the braces, for example «строка|строки|строк». The
  // first bar ends the form for one, and what follows it is split again below.
  const std::size_t bar = forms.find('|');
  // With no bar, find gives npos and substr then takes the whole text, so a single form counts as
  // the form for one.
  const std::string_view one = forms.substr(0, bar);
  // Leaves «строки|строк» of the example. The case without a bar is handled apart because npos + 1
  // wraps round to 0: nothing would be removed, and the single form would be taken for few as
  // well.
  forms.remove_prefix(bar == std::string_view::npos ? forms.size() : bar + 1);
  const std::size_t bar2 = forms.find('|');
  const std::string_view few = forms.substr(0, bar2);
  // Two forms are enough where few and many look alike: «пикселя|пикселей» gives «пикселей» for
  // both. If there was only one form, nothing is left here and both few and many are empty.
  const std::string_view many = bar2 == std::string_view::npos ? few : forms.substr(bar2 + 1);
  // The number comes as worded text, so it may be empty (a value that was not passed) or no plain
  // number, such as "10x10" or "-3". These take the form for many and never reach the conversion
  // below.
  if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) return many;
  // Two digits decide the form, so only they are converted, and a number too long for an int does
  // no harm. "1112" gives 12, "103" gives "03" and so 3, and "5" is taken whole. The copy into a
  // std::string is needed because atoi reads up to a terminating zero, which a string_view does
  // not promise.
  const int lastTwo =
      std::atoi(std::string(number.substr(number.size() > 2 ? number.size() - 2 : 0)).c_str());
  // For 103 this is 3, for 12 it is 2, which is why the teens have to be sorted out before this
  // digit is used.
  const int last = lastTwo % 10;
  // Has to come before the tests of the last digit: 111 ends in 1 and 112 in 2, and they would
  // otherwise get the forms for one and few.
  if (lastTwo >= 11 && lastTwo <= 14) return many;
  // 11 is already gone, so this takes 1, 21, 101 and the like.
  if (last == 1) return one;
  // 12 to 14 are gone as well. 104 comes here as 4 and takes the form for few.
  if (last >= 2 && last <= 4) return few;
  // What is left ends in 0 or in 5 to 9, such as 110 or 27.
  return many;
}

}  // namespace

// The list is allocated even when there are no values, so args_ points at a vector from the start
// and In can use it without a null check. The values are taken over by moving and are const from
// then on, which lets copies of a message share one list. Building a message can throw for lack of
// memory, unlike copying one.
Message::Message(MessageId id, std::vector<MessageArg> args)
    : id_(id), args_(std::make_shared<const std::vector<MessageArg>>(std::move(args))) {}

std::string Message::In(Language language) const {
  // An id outside the tables gives an empty template, so the loop does not run and the result is
  // an empty string, whatever the values are.
  const std::string_view text = MessageTemplate(id_, language);
  std::string out;
  // Some room for the values beyond the template's own length, to save reallocations. It is no
  // limit: the string still grows when the values are longer.
  out.reserve(text.size() + 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Looks for the closing brace only at an opening one. For any other character end is npos,
    // which the next test takes as "copy this character". Going byte by byte is fine for the
    // Russian text in UTF-8, as the bytes of its letters are never equal to a brace, a bar or a
    // digit.
    const std::size_t end = text[i] == '{' ? text.find('}', i) : std::string_view::npos;
    // A brace counts as a placeholder only when it is closed and a digit from 1 to 9 follows it;
    // otherwise it is copied like other text, so "{}" and "{0}" stay as they are. The order
    // matters: text[i + 1] is read only after it is known to lie before the closing brace.
    if (end == std::string_view::npos || i + 1 >= end || text[i + 1] < '1' || text[i + 1] > '9') {
      out += text[i];
      continue;
    }
    // Placeholders count from 1 and the list from 0, so {1} is index 0. Only this one digit is
    // read, so a template can reach at most nine values.
    const std::size_t index = static_cast<std::size_t>(text[i + 1] - '1');
    // A value that is a message calls this method again with the same language, so a sentence does
    // not mix the two. A placeholder without a value becomes empty instead of failing: kPuzzleFile
    // without values reads "Puzzle file: ". The result is kept in a variable because the word form
    // depends on it too.
    const std::string value = index < args_->size() ? (*args_)[index].In(language) : std::string();
    out += value;
    // Reading i + 2 stays inside the text, because i + 1 is before end: in "{1}" it is the closing
    // brace itself. The bar alone decides, not the language, so a template of either table with
    // word forms would take this path.
    if (text[i + 2] == '|') {
      // The space comes from here, as the template has none between the number and its word.
      out += ' ';
      // The forms start after the brace, the digit and the bar, hence i + 3, and the length leaves
      // out the closing brace. With the values 21 and 20, kNonRowsCount gives «в разделе rows 21
      // строка, а высота — 20».
      out += RussianForm(value, text.substr(i + 3, end - i - 3));
    }
    // Moves to the closing brace, and the loop's own step then goes past it. Without this the
    // digit, the forms and the brace would be copied after the value.
    i = end;
  }
  return out;
}

// Returns a view of the table's literal, without a copy and with its placeholders unfilled, which
// stays valid for the whole run.
std::string_view MessageTemplate(MessageId id, Language language) {
  // The cast to an unsigned type turns a negative value into a very large one, so the single upper
  // bound below covers both ends.
  const std::size_t index = static_cast<std::size_t>(id);
  // kCount itself is the first value refused here, since it is a number of rows and not a row. The
  // caller gets an empty view, not an exception.
  if (index >= kIds) return {};
  // Any language but kRussian gets the English text, so a language added to the enum would read as
  // English until it has a branch here. Both tables have the same type, so the choice refers to
  // one of them and copies neither.
  return (language == Language::kRussian ? kRussian : kEnglish)[index].text;
}

}  // namespace velmaro
