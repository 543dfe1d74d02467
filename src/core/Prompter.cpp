#include "core/Prompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <cstdio>

#include "platform/ClerkWait.h"
#include "platform/HeldInput.h"
#include "platform/MainWait.h"
#include "platform/TerminationSignals.h"

namespace {
Prompter::Script g_script;
bool g_unattended = false;
// The boxes open now, the last opened last.
QList<QPointer<QMessageBox>> g_open;

Prompter::Answer nonCommittalAnswer(Prompter::Buttons buttons)
{
    switch (buttons) {
    case Prompter::Ok: return Prompter::AnswerOk;
    case Prompter::YesNo: return Prompter::AnswerNo;
    default: return Prompter::AnswerCancel;
    }
}

// The button that changes nothing: No, else Cancel, else OK.
QAbstractButton *nonCommittal(QMessageBox *box)
{
    for (QMessageBox::StandardButton b : {QMessageBox::No, QMessageBox::Cancel, QMessageBox::Ok})
        if (QAbstractButton *button = box->button(b)) return button;
    return nullptr;
}
}

void Prompter::setScript(Script s) { g_script = std::move(s); }
void Prompter::clearScript() { g_script = nullptr; }
void Prompter::setUnattended(bool on)
{
    g_unattended = on;
    if (!on) return;
    // The innermost first: each box's loop ends as its caller goes on.
    const QList<QPointer<QMessageBox>> open = g_open;
    for (auto it = open.crbegin(); it != open.crend(); ++it) {
        if (!*it) continue;
        if (QAbstractButton *button = nonCommittal(*it)) button->click();
        else (*it)->reject();
    }
}
bool Prompter::Unattended() { return g_unattended; }

Prompter::Answer Prompter::ask(Kind kind, const QString &text, Buttons buttons, QWidget *parent, bool noDefault)
{
    if (MainWait::waiting()) {
        // Asked from inside a wait for the server, where the clerk can answer
        // nothing (input is held for the whole program): a message shows once
        // the wait is over; a question changes nothing.
        QPointer<QWidget> owner(parent);
        const bool hadOwner = parent != nullptr;
        if (buttons == Ok) {
            MainWait::afterWaits(nullptr, [kind, text, owner, hadOwner, noDefault] {
                if (!hadOwner || owner) ask(kind, text, Ok, owner, noDefault);
            });
        } else {
            fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        }
        return nonCommittalAnswer(buttons);
    }
    // Asked while a wait the clerk sees is open (between two statements of
    // a save): the box has the clerk's input for its life.
    const ClerkWait::Lend lend;
    // Keys typed during a wait that have not reached the windows yet were
    // typed for what showed then, not as an answer to this box, which the
    // clerk has not read (an Enter among them would answer it): dropped.
    HeldInput::DropTyped();
    if (g_script) return g_script(kind, text, buttons);
    if (g_unattended) {
        fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return nonCommittalAnswer(buttons);
    }

    QMessageBox box(parent ? parent : QApplication::activeWindow());
    box.setWindowTitle(QApplication::applicationDisplayName().isEmpty()
                           ? QStringLiteral("Kivuna") : QApplication::applicationDisplayName());
    box.setText(text);
    switch (kind) {
    case Information: box.setIcon(QMessageBox::Information); break;
    case Warning: box.setIcon(QMessageBox::Warning); break;
    case Error: box.setIcon(QMessageBox::Critical); break;
    case Confirmation: box.setIcon(QMessageBox::Question); break;
    case Plain: box.setIcon(QMessageBox::NoIcon); break;
    }
    switch (buttons) {
    case Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case YesNoCancel: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    }
    if (buttons == YesNo || buttons == YesNoCancel)
        box.setDefaultButton(noDefault ? QMessageBox::No : QMessageBox::Yes);
    g_open.append(&box);
    int shown = 0;
    {
        const TerminationSignals::AcceptWhileWaiting endRequests;
        shown = box.exec();
    }
    g_open.removeAll(&box);
    switch (shown) {
    case QMessageBox::Ok: return AnswerOk;
    case QMessageBox::Yes: return AnswerYes;
    case QMessageBox::No: return AnswerNo;
    default: return AnswerCancel;
    }
}
