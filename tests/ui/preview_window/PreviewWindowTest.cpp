// The preview window's layout and its text.
#include <QPlainTextEdit>
#include <QScrollBar>

#include "tests/ui/UiFixture.h"
#include "ui/preview_window/Unit4.h"

namespace velmaro::test {
namespace {

TEST(PreviewWindowTest, LayoutFollowsTheDesign) {
  TForm4 window;
  EXPECT_EQ(window.windowTitle(), "Предпросмотр");
  EXPECT_TRUE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.size(), QSize(336, 173));
  const QPoint offset = window.frameGeometry().center() - window.screen()->availableGeometry().center();
  EXPECT_LE(offset.manhattanLength(), 2);

  QPlainTextEdit* memo = window.Memo1;
  EXPECT_EQ(memo->geometry(), window.rect());
  window.resize(500, 300);  // sizeable, and the text box follows
  QCoreApplication::processEvents();
  EXPECT_EQ(memo->geometry(), window.rect());
  EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_FALSE(memo->isReadOnly());
  EXPECT_EQ(memo->font().family(), "Microsoft Sans Serif");
  EXPECT_TRUE(memo->font().bold());
  EXPECT_EQ(memo->font().pixelSize(), 1);
}

TEST(PreviewWindowTest, ShowsMatrixBytesAsWindows1251Lines) {
  TForm4 window;
  window.SetMatrixText("101\r\n010\r\n\xC0\xFF\r\n");
  EXPECT_EQ(window.Memo1->toPlainText(), QString::fromUtf8("101\n010\nАя\n"));
  EXPECT_EQ(window.Memo1->document()->blockCount(), 4);
  window.SetMatrixText("1");
  EXPECT_EQ(window.Memo1->toPlainText(), "1") << "the next preview replaces earlier edits";
}

}  // namespace
}  // namespace velmaro::test
