/*
 * Shows the program's modal boxes through one replaceable object and turns what the user did into
 * plain values. Callers go through Dialogs(), which hands out the object given to SetDialogs or,
 * without one, a built-in RealDialogs. That one gets its message, error and About boxes from the
 * Create functions below, so the same boxes can also be built without being shown. File dialogs
 * belong to the caller and are only run here, after which ChoiceOf reads the path and filter from
 * them.
 */
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "core/WindowTexts.h"

namespace velmaro::ui {

namespace {

class RealDialogs final : public DialogSeam {
 public:
  void Message(MessageKind kind, const QString& text) override {
    const char* caption = kind == MessageKind::Warning ? texts::kWarningCaption : texts::kErrorCaption;
    // The temporary owner lives to the end of this statement, so the box is destroyed as soon as
    // exec returns.
    CreateMessageBox(kind, QString::fromUtf8(caption), text)->exec();
  }

  void AppError(const QString& text) override {
    CreateMessageBox(MessageKind::Error, AppErrorCaption(), text)->exec();
  }

  std::optional<FileChoice> RunFileDialog(QFileDialog& dialog) override {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return ChoiceOf(dialog);
  }

  int ExecModal(QDialog& window) override { return window.exec(); }

  void About(QWidget* owner) override { CreateAboutBox(owner)->exec(); }

  Answer Question(const QString& caption, const QString& text, const QString& yes,
                  const QString& no) override {
    QMessageBox box(QMessageBox::Question, caption, text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // The standard buttons already carry Qt's own labels; an empty text keeps them.
    if (!yes.isEmpty()) box.button(QMessageBox::Yes)->setText(yes);
    if (!no.isEmpty()) box.button(QMessageBox::No)->setText(no);
    box.setDefaultButton(QMessageBox::Yes);
    // Esc and the close button then act as Cancel, which the default case below returns.
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
      case QMessageBox::Yes:
        return Answer::Yes;
      case QMessageBox::No:
        return Answer::No;
      default:
        return Answer::Cancel;
    }
  }
};

// Not owned: whoever installs a seam keeps it alive until another one, or nullptr, replaces it.
DialogSeam* installed = nullptr;

}  // namespace

Answer DialogSeam::Question(const QString&, const QString&, const QString&, const QString&) {
  return Answer::Cancel;
}

DialogSeam& Dialogs() {
  static RealDialogs real;
  return installed ? *installed : real;
}

void SetDialogs(DialogSeam* seam) { installed = seam; }

QString AppErrorCaption() { return QCoreApplication::applicationName(); }

FileChoice ChoiceOf(const QFileDialog& dialog) {
  FileChoice choice;
  const QStringList files = dialog.selectedFiles();
  if (!files.isEmpty()) choice.path = files.front();
  // With HideNameFilterDetails the dialog reports the filter's description alone.
  const QString selected = dialog.selectedNameFilter();
  // The first group is greedy, so only the last bracketed part is cut off: "Images (old) (*.png)"
  // gives "Images (old) ", and the trim below removes the trailing blank.
  static const QRegularExpression details(
      QStringLiteral("^(.*)\\(([a-zA-Z0-9_.,*? +;#\\-\\[\\]@{}/!<>$%&=^~:|]*)\\)$"));
  const QStringList filters = dialog.nameFilters();
  // The first match wins, so of two filters with the same description the lower index is reported;
  // with no match the index stays 0.
  for (int i = 0; i < filters.size(); ++i) {
    const QRegularExpressionMatch match = details.match(filters[i]);
    if (filters[i] == selected || (match.hasMatch() && match.captured(1).trimmed() == selected)) {
      choice.filterIndex = i;
      break;
    }
  }
  return choice;
}

std::unique_ptr<QMessageBox> CreateMessageBox(MessageKind kind, const QString& caption, const QString& text) {
  // No parent: Qt then centres the box on the screen and makes it application-modal.
  auto box = std::make_unique<QMessageBox>(
      kind == MessageKind::Warning ? QMessageBox::Warning : QMessageBox::Critical, caption, text,
      QMessageBox::Ok);
  box->setDefaultButton(QMessageBox::Ok);
  box->setEscapeButton(QMessageBox::Ok);
  // The button's text is the program's own, not Qt's translation of it.
  box->button(QMessageBox::Ok)->setText(QString::fromUtf8(texts::kOkButton));
  return box;
}

// The caller owns the box although it has a Qt parent, so it must be destroyed before `owner` is;
// its destructor takes it off the owner's list of children. A null owner is allowed and gives the
// application's icon.
std::unique_ptr<QDialog> CreateAboutBox(QWidget* owner) {
  auto box = std::make_unique<QDialog>(owner);
  box->setObjectName("AboutBox");
  box->setWindowTitle(QStringLiteral("Тарвелин"));
  box->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                      Qt::MSWindowsFixedSizeDialogHint);
  box->setModal(true);
  const QIcon icon = owner ? owner->windowIcon() : QApplication::windowIcon();
  box->setWindowIcon(icon);

  auto* picture = new QLabel(box.get());
  picture->setObjectName("AboutIcon");
  picture->setPixmap(icon.pixmap(32, 32));
  picture->setAlignment(Qt::AlignTop);
  auto* text =
      new QLabel(QStringLiteral("Velmaro: рисунок в матрицу нонограммы и обратно.\n"
                                "Превращает картинку в строки из «0» и «1», а матрицу — снова в картинку."),
                 box.get());
  text->setObjectName("AboutText");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, box.get());
  QObject::connect(buttons, &QDialogButtonBox::accepted, box.get(), &QDialog::accept);

  // Made without a parent: addLayout below hands it to the column, which belongs to the box.
  auto* row = new QHBoxLayout;
  row->addWidget(picture);
  row->addSpacing(8);
  row->addWidget(text, 1);
  auto* column = new QVBoxLayout(box.get());
  column->addLayout(row);
  column->addWidget(buttons);
  // Holds the dialog at the size its contents ask for, so it follows the text and the user cannot
  // resize it.
  column->setSizeConstraint(QLayout::SetFixedSize);
  return box;
}

}  // namespace velmaro::ui
