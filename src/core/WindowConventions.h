#pragma once
// What every window of the program does alike, applied by one object for
// the whole application: the focused input takes the entry colour and gives
// it back on exit; the input method follows the focused field; Enter, Up and
// Down move between fields; hints follow the window's hint setting; caption
// panels take the title colours; an MDI child's shortcuts work only while it
// is the active child; when a modal window closes, the window it was opened
// from is activated again, its focused control taking the keys; an edit
// that is entered shows its text selected, so that typing replaces it.
#include <QObject>
#include <QPointer>
#include <QWidget>

class QLineEdit;
class QAction;

class WindowConventions : public QObject {
    Q_OBJECT
public:
    // Installs the conventions for the whole application (once; later calls do nothing).
    static void install();

    // The window a widget belongs to for the conventions: the MDI child
    // holding it, otherwise its top-level window.
    static QWidget *ConventionWindow(QWidget *w);

    // Entry colour of an input (edit, edit with a button, combo box, spin
    // box); the focus handling calls these. OnColor then runs the window's
    // A_IMEMODE_TRIGGER.
    static void OnColor(QWidget *input);
    static void OffColor(QWidget *input);
    // An input that should never take the entry colour.
    static void setNoEntryColor(QWidget *input, bool on = true);
    // A display field (a name beside a code, a sum): read-only, outside the
    // focus order, in the read-only colour, never in the entry colour.
    static void setReadOnlyDisplay(QLineEdit *e);

    // The input-method mode a field asks for (imOpen for Japanese text,
    // imClose for codes and numbers); read by TDM_p::GetImeMode.
    static void setImeMode(QWidget *field, int mode);
    // The window's A_IMEMODE_TRIGGER (no shortcut) and A_IMEMODE
    // (Ctrl+Shift+W), created on first use. The trigger runs A_IMEMODE once
    // the focus change has settled; A_IMEMODE applies the focused control's mode.
    static QAction *ImeTrigger(QWidget *window);
    static QAction *ImeAction(QWidget *window);

    // Caption panels named prefix+1 .. prefix+bound take the title colours
    // of the settings; missing numbers are skipped.
    static void ApplyTitleColors(QWidget *window, int bound,
                                 const QString &prefix = QStringLiteral("JvGradientHeaderPanel"));

    // The window's hint display (tool tips). A window without a setting of
    // its own follows the main window's.
    static void setShowHint(QWidget *window, bool on);
    static bool ShowHint(const QWidget *window);

    // Enter, Up and Down move between fields in dialogs and MDI children;
    // a window can switch that off (or on, for other windows).
    static void setKeyPreview(QWidget *window, bool on);
    static bool KeyPreview(const QWidget *window);

    // Binds every action of the window that has a shortcut to the window
    // itself with the window-and-children context, so that the shortcut fires
    // only while the focus is inside it.
    static void LocalizeShortcuts(QWidget *window);

    // An edit entered shows its text selected; this puts the caret at the
    // end of the edit instead, now and, when the edit has not the focus
    // yet, when it is entered next.
    static void PutCaretAtEnd(QLineEdit *edit);

    // Moves the focus to the next (previous) field of the focused widget's window.
    static bool MoveFocus(QWidget *from, bool forward);

protected:
    bool eventFilter(QObject *obj, QEvent *e) override;

private:
    explicit WindowConventions(QObject *parent);
    void focusChanged(QWidget *old, QWidget *now);

    // The widget the last focus-in went to and why.
    QPointer<QWidget> m_focusInWidget;
    Qt::FocusReason m_focusInReason = Qt::OtherFocusReason;
};

// A caption panel with a vertical gradient from TITLE_FROM_COLOR to
// TITLE_COLOR and its text in TITLE_FONT_COLOR; it keeps its design colours
// until a window applies the settings (WindowConventions::ApplyTitleColors).
class TitlePanel : public QWidget {
    Q_OBJECT
public:
    explicit TitlePanel(const QString &caption = QString(), QWidget *parent = nullptr);

    void setCaption(const QString &c);
    QString caption() const { return m_caption; }
    void setColors(const QColor &from, const QColor &to, const QColor &font);
    QColor fromColor() const { return m_from; }
    QColor toColor() const { return m_to; }
    QColor fontColor() const { return m_font; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_caption;
    QColor m_from{0x80, 0x80, 0x80};
    QColor m_to{0x4D, 0x4D, 0x4D};
    QColor m_font{Qt::white};
};
