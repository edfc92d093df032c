// The reference for the typing benchmark: QPlainTextEdit on the offscreen
// platform, a fixed font, wrapping at the widget width, an 80x30 character
// grid, each key sent through the event loop and painted.
//
//   qt_typing_bench SIZE_BYTES KEYS   -> prints the microseconds per key
#include "typing_text.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    // The platform plugin is chosen while QApplication is constructed, so the variable has to be
    // set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    size_t bytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
    size_t keys = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 2000;

    QPlainTextEdit edit;
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    edit.setFont(font);
    edit.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFontMetrics fm(font);
    // Frame and document margin take space on both sides. Leaving them out, or the scroll bar's
    // width below, would give fewer than 80 columns and other line breaks.
    int frame = 2 * edit.frameWidth() + 2 * int(edit.document()->documentMargin());
    edit.resize(80 * fm.horizontalAdvance('x') + frame + edit.verticalScrollBar()->sizeHint().width(),
                30 * fm.lineSpacing() + frame);
    edit.setPlainText(QString::fromLatin1(TypingBenchText(bytes).c_str()));
    QTextCursor cursor = edit.textCursor();
    // Latin-1 gives one QChar per byte, so a byte offset is also a cursor position.
    cursor.setPosition(int(bytes / 2));
    edit.setTextCursor(cursor);
    edit.show();
    // The first layout and paint happen here, before the timer starts, so they are not charged to
    // the keys.
    app.processEvents();
    edit.repaint();

    QElapsedTimer timer;
    timer.start();
    for (size_t i = 0; i < keys; ++i) {
        char c = TypingBenchKey(i);
        // Letter key codes run in order from Key_A, so 'c' gives Key_A + 2.
        int key = c == '\n' ? Qt::Key_Return : (c == ' ' ? Qt::Key_Space : Qt::Key_A + (c - 'a'));
        QString text = c == '\n' ? QStringLiteral("\r") : QString(QChar(c));
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(&edit, &press);
        QApplication::sendEvent(&edit, &release);
        app.processEvents();
        // repaint draws at once, where update would let the paints of several keys merge into one.
        edit.viewport()->repaint();
    }
    double us = double(timer.nsecsElapsed()) / 1000.0 / double(keys);
    if (edit.document()->characterCount() < int(bytes + keys)) {
        std::fprintf(stderr, "qt_typing_bench: the keys did not all arrive\n");
        return 1;
    }
    std::printf("%.2f\n", us);
    return 0;
}
