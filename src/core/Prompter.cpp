#include "core/Prompter.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace {
Prompter::Script g_script;
bool g_unattended = false;
}

void Prompter::setScript(Script s) { g_script = std::move(s); }
void Prompter::clearScript() { g_script = nullptr; }
void Prompter::setUnattended(bool on) { g_unattended = on; }
bool Prompter::Unattended() { return g_unattended; }

Prompter::Answer Prompter::ask(Kind kind, const QString &text, Buttons buttons, QWidget *parent, bool noDefault)
{
    if (g_script) return g_script(kind, text, buttons);
    if (g_unattended) {
        fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        switch (buttons) {
        case Ok: return AnswerOk;
        case YesNo: return AnswerNo;
        default: return AnswerCancel;
        }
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
    switch (box.exec()) {
    case QMessageBox::Ok: return AnswerOk;
    case QMessageBox::Yes: return AnswerYes;
    case QMessageBox::No: return AnswerNo;
    default: return AnswerCancel;
    }
}
