/*
 * Keeps input widgets and dataset fields in step and limits typed text by its length in code page
 * 932 bytes. A user's change passes through userChanged, which marks it pending and opens the
 * dataset for editing; updateRecord later writes it to the field, and refresh shows the field
 * again. Dataset signals lead to refresh as well, so three flags keep the directions apart:
 * m_updating while the widget is being filled, m_writing while the field is being written,
 * m_modified while a change is pending. A pending change must be written before the record
 * changes, or it is lost.
 */
#include "core/DbControls.h"

#include "core/Prompter.h"
#include "data/TextBytes.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSpinBox>

namespace {
// The constructor stores the link on its widget under this dynamic property, and DataLink::of
// looks it up there.
const char *kLinkProperty = "kivunaDataLink";
}

// ---- Cp932Validator -------------------------------------------------------

QValidator::State Cp932Validator::validate(QString &input, int &pos) const
{
    // A limit of 0 or less means no limit.
    if (m_max <= 0 || cp932Length(input) <= m_max) return Acceptable;
    // Text inserted at the cursor (typed, pasted or committed by the input
    // method) keeps what fits: the part before the cursor is cut from its
    // end, so only the new characters go.
    pos = qBound(0, pos, int(input.size()));
    const QString tail = input.mid(pos);
    // With a limit of 6, typing あい into "abcd" after "ab" gives 8 bytes: the tail "cd" takes 2,
    // room is 4, the head is cut to "abあ", and the result is "abあcd" with the cursor at 3.
    const int room = m_max - cp932Length(tail);
    // The text after the cursor is too long by itself, so cutting the head cannot help and the
    // input is refused.
    if (room < 0) return Invalid;
    const QString head = cp932Left(input.left(pos), room);
    input = head + tail;
    pos = int(head.size());
    return Acceptable;
}

void Cp932Validator::fixup(QString &input) const
{
    // There is no cursor to go by here, so the text loses its end.
    if (m_max > 0) input = cp932Left(input, m_max);
}

void LimitBytes(QLineEdit *edit, int maxBytes)
{
    if (!edit) return;
    // An existing validator is reused, so repeated calls only change the limit. If it belongs to a
    // DataLink, the link's next applyLimit sets the field's width again.
    if (auto *v = qobject_cast<Cp932Validator *>(const_cast<QValidator *>(edit->validator()))) v->setMaxBytes(maxBytes);
    else edit->setValidator(new Cp932Validator(maxBytes, edit));
    // A character takes at least one byte.
    edit->setMaxLength(maxBytes);
}

int ByteLimit(const QLineEdit *edit)
{
    if (!edit) return 0;
    if (const auto *v = qobject_cast<const Cp932Validator *>(edit->validator())) return v->maxBytes();
    return 0;
}

void SetLimitedText(QLineEdit *edit, const QString &text)
{
    if (!edit) return;
    // ByteLimit gives 0 for an edit without a Cp932Validator; the text then goes in uncut.
    const int n = ByteLimit(edit);
    edit->setText(n > 0 ? cp932Left(text, n) : text);
}

// ---- DataLink ---------------------------------------------------------------

DataLink::DataLink(QWidget *widget, Dataset *dataset, const QString &fieldName)
    : QObject(widget), m_widget(widget), m_ds(dataset), m_fieldName(fieldName)
{
    // Stored as QObject * because of() reads the property back as that type.
    widget->setProperty(kLinkProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    widget->installEventFilter(this);

    auto changed = [this] { userChanged(); };
    QLineEdit *le = qobject_cast<QLineEdit *>(widget);
    if (auto *cb = qobject_cast<QComboBox *>(widget)) {
        if (cb->isEditable() && cb->lineEdit()) {
            le = cb->lineEdit();
            // Typing happens in the combo box's inner editor, so the link watches that editor in
            // addition to the combo box.
            le->installEventFilter(this);
            // A suggestion picked from the list sets the text without an edit signal.
            connect(cb, &QComboBox::activated, this, [this] {
                userChanged();
                updateRecord();
            });
        } else {
            connect(cb, &QComboBox::activated, this, [this] {
                userChanged();
                updateRecord();
            });
        }
    }
    if (le) {
        // textEdited is not emitted for setText, so refresh does not look like typing here.
        connect(le, &QLineEdit::textEdited, this, changed);
        connect(le, &QLineEdit::editingFinished, this, [this] {
            // Losing the focus to another window (a question box, a picker)
            // is not leaving the field: the text stays pending for the save
            // or for leaving the field, and a refused text is not reported
            // over the box that took the focus.
            if (m_windowFocusOut) return;
            updateRecord();
        });
    } else if (auto *pt = qobject_cast<QPlainTextEdit *>(widget)) {
        // A plain text edit takes no validator, so an overlong text is cut after the change.
        // setPlainText emits textChanged again, which m_updating stops, and puts the cursor at the
        // start, hence the move to the end.
        connect(pt, &QPlainTextEdit::textChanged, this, [this, pt] {
            if (m_updating) return;
            Field *f = field();
            if (f && f->type() == FieldType::String && f->size() > 0) {
                const QString t = pt->toPlainText();
                if (cp932Length(t) > f->size()) {
                    m_updating = true;
                    pt->setPlainText(cp932Left(t, f->size()));
                    pt->moveCursor(QTextCursor::End);
                    m_updating = false;
                }
            }
            userChanged();
        });
    } else if (auto *sb = qobject_cast<QSpinBox *>(widget)) {
        // valueChanged also fires when refresh sets the value; userChanged ignores it then because
        // of m_updating.
        connect(sb, &QSpinBox::valueChanged, this, changed);
        connect(sb, &QSpinBox::editingFinished, this, [this] { updateRecord(); });
    } else if (auto *ds = qobject_cast<QDoubleSpinBox *>(widget)) {
        connect(ds, &QDoubleSpinBox::valueChanged, this, changed);
        connect(ds, &QDoubleSpinBox::editingFinished, this, [this] { updateRecord(); });
    } else if (auto *de = qobject_cast<QDateEdit *>(widget)) {
        connect(de, &QDateEdit::dateChanged, this, changed);
        connect(de, &QDateEdit::editingFinished, this, [this] { updateRecord(); });
    } else if (auto *ch = qobject_cast<QCheckBox *>(widget)) {
        connect(ch, &QCheckBox::clicked, this, [this] {
            userChanged();
            updateRecord();
        });
    }

    if (m_ds) {
        // Moving to another record drops a change still pending, as refresh clears m_modified.
        connect(m_ds, &Dataset::currentChanged, this, [this] { refresh(); });
        connect(m_ds, &Dataset::modelReset, this, [this] { applyLimit(); refresh(); });
        // The edit() call in userChanged changes the state too; refreshing at that moment would
        // wipe out the character just typed.
        connect(m_ds, &Dataset::stateChanged, this, [this] {
            applyReadOnly();
            if (!m_modified) refresh();
        });
        connect(m_ds, &Dataset::fieldChanged, this, [this](Field *f) {
            // A change of this link's own field is shown even over pending typing; changes of
            // other fields only when nothing is pending.
            if (f == field() || !m_modified) refresh();
        });
        connect(m_ds, &Dataset::rowChanged, this, [this](int row) {
            if (m_ds && row == m_ds->currentRow() && !m_modified && !m_writing) refresh();
        });
    }
    applyLimit();
    refresh();
}

DataLink::~DataLink()
{
    // If only the link goes, the property must be cleared so that of() does not hand out a deleted
    // object.
    if (m_widget) m_widget->setProperty(kLinkProperty, QVariant());
}

DataLink *DataLink::of(const QWidget *w)
{
    // Looks at the widget itself and, for a line edit without a link, at its direct parent, then
    // stops.
    for (const QWidget *p = w; p; p = p->parentWidget()) {
        const QVariant v = p->property(kLinkProperty);
        if (v.isValid()) return qobject_cast<DataLink *>(v.value<QObject *>());
        // Only the editor inside a combo or spin box inherits its parent's link.
        if (!qobject_cast<const QLineEdit *>(p) || p != w) break;
    }
    return nullptr;
}

bool DataLink::updateFocused()
{
    DataLink *l = of(QApplication::focusWidget());
    // No link at the focus counts as success, so a save can go on.
    return l ? l->updateRecord() : true;
}

// Looked up by name at each call, so no field pointer is kept across a reset of the dataset.
Field *DataLink::field() const { return m_ds ? m_ds->findField(m_fieldName) : nullptr; }

void DataLink::setReadOnly(bool on)
{
    m_readOnly = on;
    applyReadOnly();
}

bool DataLink::canModify() const
{
    Field *f = field();
    // Fields of any other kind stay read-only, whatever the dataset's state.
    return !m_readOnly && f && m_ds && m_ds->isOpen() && !f->readOnly()
        && (f->kind() == FieldKind::Data || f->kind() == FieldKind::InternalCalc);
}

void DataLink::setCheckValues(const QVariant &checked, const QVariant &unchecked)
{
    m_checked = checked;
    m_unchecked = unchecked;
    refresh();
}

void DataLink::applyReadOnly()
{
    if (!m_widget) return;
    const bool ro = !canModify();
    // Date edits are covered by QAbstractSpinBox. Check boxes and non-editable combo boxes have no
    // read-only mode and are disabled instead.
    if (auto *le = qobject_cast<QLineEdit *>(m_widget.data())) le->setReadOnly(ro);
    else if (auto *pt = qobject_cast<QPlainTextEdit *>(m_widget.data())) pt->setReadOnly(ro);
    else if (auto *sb = qobject_cast<QAbstractSpinBox *>(m_widget.data())) sb->setReadOnly(ro);
    else if (auto *cb = qobject_cast<QComboBox *>(m_widget.data())) {
        if (cb->isEditable() && cb->lineEdit()) cb->lineEdit()->setReadOnly(ro);
        else cb->setEnabled(!ro);
    } else if (auto *ch = qobject_cast<QCheckBox *>(m_widget.data())) ch->setEnabled(!ro);
}

void DataLink::applyLimit()
{
    if (!m_widget) return;
    Field *f = field();
    QLineEdit *le = qobject_cast<QLineEdit *>(m_widget.data());
    if (auto *cb = qobject_cast<QComboBox *>(m_widget.data())) le = cb->isEditable() ? cb->lineEdit() : nullptr;
    if (!le) return;
    // A field that stores an identifier takes the code of its master: the
    // code's width, not the identifier's.
    const int bytes = f && f->type() == FieldType::String ? f->entrySize() : 0;
    if (bytes > 0) {
        if (!m_validator) m_validator = new Cp932Validator(bytes, this);
        m_validator->setMaxBytes(bytes);
        le->setValidator(m_validator);
        le->setMaxLength(bytes);
    } else if (le->validator() == m_validator) {
        // Only the link's own validator is taken off; a different one set from outside stays.
        le->setValidator(nullptr);
    }
    if (f) le->setAlignment(f->alignment());
}

bool DataLink::hasFocus() const
{
    if (!m_widget) return false;
    const QWidget *fw = QApplication::focusWidget();
    return fw && (fw == m_widget || m_widget->isAncestorOf(fw));
}

void DataLink::refresh()
{
    // Signals raised during a write end here; updateRecord refreshes once itself when it is done.
    if (!m_widget || m_writing) return;
    m_updating = true;
    m_modified = false;
    Field *f = field();
    const bool has = f && m_ds && m_ds->isOpen() && m_ds->currentRow() >= 0;
    QString text;
    if (has) {
        try {
            text = hasFocus() ? f->editText() : f->displayText();
        } catch (const DbError &) {
            text.clear();
        }
    }
    if (auto *le = qobject_cast<QLineEdit *>(m_widget.data())) {
        le->setText(text);
    } else if (auto *pt = qobject_cast<QPlainTextEdit *>(m_widget.data())) {
        // Setting the same text again would needlessly move the cursor to the start.
        if (pt->toPlainText() != text) pt->setPlainText(text);
    } else if (auto *cb = qobject_cast<QComboBox *>(m_widget.data())) {
        if (cb->isEditable()) cb->setEditText(text);
        else cb->setCurrentIndex(cb->findText(text));
    } else if (auto *sb = qobject_cast<QSpinBox *>(m_widget.data())) {
        // A null shows as the minimum; updateRecord turns the minimum back into null if the widget
        // has a special value text.
        sb->setValue(has && !f->isNull() ? f->asInteger() : sb->minimum());
    } else if (auto *dsb = qobject_cast<QDoubleSpinBox *>(m_widget.data())) {
        dsb->setValue(has && !f->isNull() ? f->asFloat() : dsb->minimum());
    } else if (auto *de = qobject_cast<QDateEdit *>(m_widget.data())) {
        de->setDate(has && !f->isNull() ? f->asDate() : de->minimumDate());
    } else if (auto *ch = qobject_cast<QCheckBox *>(m_widget.data())) {
        const QVariant v = has ? f->value() : QVariant();
        // The comparison ignores case, so "true" matches "True"; a null field or a null checked
        // value shows unchecked.
        ch->setChecked(!isNullValue(v) && !isNullValue(m_checked)
                       && v.toString().compare(m_checked.toString(), Qt::CaseInsensitive) == 0);
    }
    m_updating = false;
    applyReadOnly();
}

QString DataLink::widgetText() const
{
    if (auto *le = qobject_cast<QLineEdit *>(m_widget.data())) return le->text();
    if (auto *pt = qobject_cast<QPlainTextEdit *>(m_widget.data())) return pt->toPlainText();
    if (auto *cb = qobject_cast<QComboBox *>(m_widget.data())) return cb->currentText();
    return QString();
}

void DataLink::userChanged()
{
    if (m_updating || !m_ds || !m_widget) return;
    // A change that is not allowed is undone by showing the field again.
    if (!canModify()) {
        refresh();
        return;
    }
    const bool first = !m_modified;
    m_modified = true;   // before edit(): its signals must not reset the typing
    if (first && m_ds->state() == DatasetState::Browse) {
        try {
            m_ds->edit();
        } catch (const DbError &e) {
            // Cleared before the message box, so the focus change it causes finds nothing pending
            // to write.
            m_modified = false;
            Prompter::error(e.text(), m_widget);
            refresh();
        }
    }
}

bool DataLink::updateRecord()
{
    if (!m_modified || !m_widget || !m_ds || m_writing) return true;
    Field *f = field();
    if (!f) return true;
    // Blocks a second write and any refresh from the field's signals until the value is stored.
    m_writing = true;
    m_modified = false;
    try {
        if (!m_ds->isEditing()) m_ds->edit();
        if (auto *sb = qobject_cast<QSpinBox *>(m_widget.data())) {
            // With a minimum of 0 and a special value text, 0 stores null; without that text it
            // stores 0.
            if (!sb->specialValueText().isEmpty() && sb->value() == sb->minimum()) f->clear();
            else f->setValue(sb->value());
        } else if (auto *dsb = qobject_cast<QDoubleSpinBox *>(m_widget.data())) {
            if (!dsb->specialValueText().isEmpty() && dsb->value() == dsb->minimum()) f->clear();
            else f->setValue(dsb->value());
        } else if (auto *de = qobject_cast<QDateEdit *>(m_widget.data())) {
            if (!de->specialValueText().isEmpty() && de->date() == de->minimumDate()) f->clear();
            else f->setValue(de->date());
        } else if (auto *ch = qobject_cast<QCheckBox *>(m_widget.data())) {
            f->setValue(ch->isChecked() ? m_checked : m_unchecked);
        } else {
            f->setText(widgetText());
        }
    } catch (const DbError &e) {
        m_writing = false;
        // The refused input stays pending: it remains in the widget for correction and is tried
        // again on the next write.
        m_modified = true;
        QWidget *w = m_widget;
        Prompter::error(e.text(), w);
        if (w) w->setFocus();
        return false;
    }
    // Must be reset before refresh, which returns at once while a write is running.
    m_writing = false;
    refresh();
    emit written();
    return true;
}

bool DataLink::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        m_windowFocusOut = false;
        if (!m_modified) refresh();   // edit text while focused
    } else if (event->type() == QEvent::FocusOut) {
        // The filter runs before the widget handles the event, so the flag is already set when
        // editingFinished follows from it.
        m_windowFocusOut = static_cast<QFocusEvent *>(event)->reason() == Qt::ActiveWindowFocusReason;
        if (m_modified) {
            // Plain text edits and check boxes have no editingFinished.
            if (qobject_cast<QPlainTextEdit *>(m_widget.data())) updateRecord();
        }
        if (!m_modified && !hasFocus()) refresh();   // display text again
    }
    return QObject::eventFilter(watched, event);
}

// ---- DbButtonEdit ---------------------------------------------------------------

namespace {
QIcon ellipsisIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 60));
    // Three dots of radius 1.4 at x = 3.5, 8 and 12.5.
    for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(3.5 + i * 4.5, 11), 1.4, 1.4);
    return QIcon(pm);
}
} // namespace

DbButtonEdit::DbButtonEdit(QWidget *parent) : QLineEdit(parent)
{
    m_button = addAction(ellipsisIcon(), QLineEdit::TrailingPosition);
    connect(m_button, &QAction::triggered, this, &DbButtonEdit::buttonClicked);
}

void DbButtonEdit::setButtonVisible(bool on) { m_button->setVisible(on); }
