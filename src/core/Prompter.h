#pragma once
// Every message box of the program goes through here. Tests install a
// script that records the text and answers for the user.
#include <QString>
#include <functional>

class QWidget;

class Prompter {
public:
    enum Kind { Information, Warning, Error, Confirmation, Plain };
    enum Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    enum Answer { AnswerOk, AnswerCancel, AnswerYes, AnswerNo };

    using Script = std::function<Answer(Kind, const QString &text, Buttons)>;

    // noDefault: the No button is the default one (Yes otherwise).
    static Answer ask(Kind kind, const QString &text, Buttons buttons = Ok, QWidget *parent = nullptr,
                      bool noDefault = false);

    // Shorthands.
    static void info(const QString &text, QWidget *parent = nullptr) { ask(Information, text, Ok, parent); }
    static void warn(const QString &text, QWidget *parent = nullptr) { ask(Warning, text, Ok, parent); }
    static void error(const QString &text, QWidget *parent = nullptr) { ask(Error, text, Ok, parent); }
    static void plain(const QString &text, QWidget *parent = nullptr) { ask(Plain, text, Ok, parent); }
    static bool yes(const QString &text, QWidget *parent = nullptr) { return ask(Confirmation, text, YesNo, parent) == AnswerYes; }

    static void setScript(Script s);
    static void clearScript();

    // Nobody is there to answer (the program is being ended by the system):
    // no box is shown; the text goes to the standard error output and the
    // answer is the one that changes nothing (OK, No or Cancel). A box that
    // is open then closes with that answer, so that whatever waited for it
    // goes on to its end. Windows ask Unattended() to skip a question whose
    // non-committal answer would keep them open.
    //
    // While a box waits for the user the system's request to end the
    // program is taken also during the start, when it is held back
    // otherwise (TerminationSignals::AcceptWhileWaiting).
    static void setUnattended(bool on);
    static bool Unattended();
};
