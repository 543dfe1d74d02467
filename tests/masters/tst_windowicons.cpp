// Every window shows the program's own picture: the main window, a child
// window in it (also maximised, where its frame's picture stands in the menu
// bar) and a picker.
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QtTest>

#include "ProgramStart.h"
#include "TestSupport.h"
#include "core/Fmain.h"
#include "masters/Ftenpo.h"
#include "masters/Ftenpo_list.h"

namespace {
QImage picture(const QIcon &icon) { return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32); }
} // namespace

class TestWindowIcons : public QObject {
    Q_OBJECT
private slots:
    void everyWindowShowsTheProgramsPicture()
    {
        ProgramStart::OnTestDb started;
        const QImage program = picture(QApplication::windowIcon());
        QVERIFY(!program.isNull());
        QCOMPARE(picture(F_main->windowIcon()), program);

        F_main->A_M_TENPO->trigger();
        QVERIFY(F_tenpo);
        QMdiSubWindow *sub = F_tenpo->SubWindow();
        QVERIFY(sub);
        sub->showMaximized();
        QCOMPARE(picture(sub->windowIcon()), program);

        {
            TF_tenpo_list picker;
            QCOMPARE(picture(picker.windowIcon()), program);
        }
    }
};

QTEST_MAIN(TestWindowIcons)
#include "tst_windowicons.moc"
