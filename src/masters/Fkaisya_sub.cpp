/*
 * Edits the single company row through the shared record editor. Showing the window clears any
 * request for a new record, opening the data locks the inputs if the row is missing, and saving is
 * refused if the row has gone or a required choice is empty. The fixed choice lists are static
 * methods; one helper turns them into bound combo boxes, either strict or open to typed words.
 */
#include "masters/Fkaisya_sub.h"

#include "core/DMp.h"
#include "core/DbControls.h"
#include "core/Prompter.h"
#include "core/WindowConventions.h"
#include "data/DMdbm.h"
#include "data/Dataset.h"

#include <QComboBox>
#include <QLineEdit>
#include <QShowEvent>

TF_kaisya_sub *F_kaisya_sub = nullptr;

TMasterDef TF_kaisya_sub::Definition()
{
    // No identifier, code or name column: the table holds exactly one row.
    return {QStringLiteral("T_KAISYA"), QString(), QString(), QString(), QStringLiteral("自社情報")};
}

QStringList TF_kaisya_sub::MonthChoices()
{
    QStringList l;
    for (int m = 1; m <= 12; ++m) l << QString::number(m);
    return l;
}

// Gives 32 entries: "1" to "31" at indexes 0 to 30, then "末日" at index 31. The last day of the
// month is thus a choice of its own, distinct from "31".
QStringList TF_kaisya_sub::ClosingDayChoices()
{
    QStringList l;
    for (int d = 1; d <= 31; ++d) l << QString::number(d);
    l << QStringLiteral("末日");
    return l;
}

QStringList TF_kaisya_sub::RoundingChoices()
{
    return {QStringLiteral("四捨五入"), QStringLiteral("切捨て"), QStringLiteral("切上げ")};
}

QStringList TF_kaisya_sub::StoreWordChoices()
{
    return {QStringLiteral("部門"), QStringLiteral("店舗"), QStringLiteral("部署"), QStringLiteral("担当者"),
            QStringLiteral("顧客"), QStringLiteral("時間帯")};
}

QStringList TF_kaisya_sub::ProductWordChoices()
{
    return {QStringLiteral("商品"), QStringLiteral("品目"), QStringLiteral("メニュー"), QStringLiteral("サービス")};
}

TF_kaisya_sub::TF_kaisya_sub(QWidget *parent)
    : TRecordEditor(parent, Definition(), &DM_db_m->CDS_KAISYA, [] { return DM_db_m->KAISYA_COMMIT(); })
{
    setObjectName(QStringLiteral("F_kaisya_sub"));
    setWindowTitle(QStringLiteral("自社情報"));

    DBE_NAME = AddTextField(QStringLiteral("DBE_NAME"), QStringLiteral("会社名"), QStringLiteral("KAISYA_NAME"),
                            QStringLiteral("会社名を入力します。"), imOpen);
    DBE_DAIHYO = AddTextField(QStringLiteral("DBE_DAIHYO"), QStringLiteral("代表者"), QStringLiteral("DAIHYO"),
                              QStringLiteral("代表者を入力します。"), imOpen);
    DBE_YUBIN = AddTextField(QStringLiteral("DBE_YUBIN"), QStringLiteral("〒"), QStringLiteral("YUBIN"),
                             QStringLiteral("郵便番号を入力します。"), imClose);
    DBE_YUBIN->setMaximumWidth(120);
    DBE_ADDRESS = AddTextField(QStringLiteral("DBE_ADDRESS"), QStringLiteral("住所"), QStringLiteral("ADDRESS"),
                               QStringLiteral("会社の住所を入力します。"), imOpen);
    DBE_TEL = AddTextField(QStringLiteral("DBE_TEL"), QStringLiteral("TEL"), QStringLiteral("TEL"),
                           QStringLiteral("電話番号を入力します。"), imClose);
    DBE_TEL->setMaximumWidth(160);
    DBE_FAX = AddTextField(QStringLiteral("DBE_FAX"), QStringLiteral("FAX"), QStringLiteral("FAX"),
                           QStringLiteral("ファックス番号を入力します。"), imClose);
    DBE_FAX->setMaximumWidth(160);
    DBCB_KESSANTSUKI = addList("DBCB_KESSANTSUKI", QStringLiteral("決算月"), QStringLiteral("KESSANTSUKI"),
                               QStringLiteral("決算月を選択します。"), MonthChoices(), 12, false);
    // Shows 16 of the 32 entries at a time, so the list scrolls; the months above fit whole with
    // 12.
    DBCB_SHIMEBI = addList("DBCB_SHIMEBI", QStringLiteral("締め日"), QStringLiteral("SHIMEBI"),
                           QStringLiteral("締め日を選択します。"), ClosingDayChoices(), 16, false);
    DBCB_HASU = addList("DBCB_HASU", QStringLiteral("端数処理"), QStringLiteral("HASU_SYORI"),
                        QStringLiteral("端数処理の方法を選択します。"), RoundingChoices(), 10, false);
    // The password is shown as typed, so that whoever sets it can read it.
    DBE_PASSWORD = AddTextField(QStringLiteral("DBE_PASSWORD"), QStringLiteral("パスワード"), QStringLiteral("PASS_WORD"),
                                QStringLiteral("システム起動時のパスワードを入力します。"), imClose);
    DBE_PASSWORD->setMaximumWidth(200);
    // The last argument makes this list and the next one editable: a company may use a word that
    // is not offered, unlike the month, day and rounding lists.
    DBCB_TENPO_NAME = addList("DBCB_TENPO_NAME", QStringLiteral("部門の呼称"), QStringLiteral("TENPO_NAME"),
                              QStringLiteral("売上区分の呼称を入力します。"), StoreWordChoices(), 10, true);
    DBE_SYOHIN_NAME = addList("DBE_SYOHIN_NAME", QStringLiteral("商品の呼称"), QStringLiteral("SYOHIN_NAME"),
                              QStringLiteral("商品の呼称を入力します。"), ProductWordChoices(), 10, true);
    resize(393, 345);
}

TF_kaisya_sub::~TF_kaisya_sub()
{
    if (F_kaisya_sub == this) F_kaisya_sub = nullptr;
}

// Creates one combo box, binds it to a field and adds its row. Strict lists accept only the given
// items; editable ones are wider (200 against 120) and take free text with the input method on.
QComboBox *TF_kaisya_sub::addList(const char *objectName, const QString &caption, const QString &fieldName,
                                  const QString &hint, const QStringList &items, int visibleRows, bool editable)
{
    auto *cb = new QComboBox(this);
    cb->setObjectName(QLatin1String(objectName));
    cb->setToolTip(hint);
    // Must come before the editable branch below: this call creates the line edit that holds the
    // completer, and without a line edit there is no completer to remove.
    cb->setEditable(editable);
    cb->addItems(items);
    cb->setMaxVisibleItems(visibleRows);
    cb->setMaximumWidth(editable ? 200 : 120);
    if (editable) {
        // Suggestions only: typed words are kept as typed, never completed
        // or added to the list.
        cb->setCompleter(nullptr);
        cb->setInsertPolicy(QComboBox::NoInsert);
        WindowConventions::setImeMode(cb, imOpen);
    }
    // Adding items to an empty combo box selects the first one. Clearing that before binding keeps
    // "1", for example, from looking like a stored month.
    cb->setCurrentIndex(-1);
    Bind(cb, fieldName);
    AddRow(caption, cb);
    return cb;
}

void TF_kaisya_sub::showEvent(QShowEvent *e)
{
    // The existing row is always opened; the editor never appends one.
    if (!e->spontaneous()) {
        // Cleared before the base class handles the show, so it finds no request for a new record
        // and no identifier or code from earlier. A spontaneous show, such as a restore from
        // minimised, skips this and keeps the state of the running edit.
        NEW_FLG = false;
        EDIT_ID.clear();
        ORG_CD.clear();
    }
    TRecordEditor::showEvent(e);
}

void TF_kaisya_sub::AfterDataOpen()
{
    // Without the company row there is nothing to edit; typing must not
    // start a new one.
    const bool missing = Buffer()->isEmpty();
    // Sets the flag both ways, so inputs locked by a missing row are released when a later opening
    // finds it. An input added in the constructor must be added here too, or it would stay
    // editable without a row.
    for (QWidget *w : std::initializer_list<QWidget *>{DBE_NAME, DBE_DAIHYO, DBE_YUBIN, DBE_ADDRESS, DBE_TEL, DBE_FAX,
                                                       DBCB_KESSANTSUKI, DBCB_SHIMEBI, DBCB_HASU, DBE_PASSWORD,
                                                       DBCB_TENPO_NAME, DBE_SYOHIN_NAME})
        if (DataLink *l = DataLink::of(w)) l->setReadOnly(missing);
}

// Checks the row first, because reading fields makes sense only with a record, then the required
// choices in table order. False means a message has already been shown.
bool TF_kaisya_sub::Error_Chk()
{
    Dataset *b = Buffer();
    if (!b || !b->isOpen() || b->isEmpty()) {
        // The row went away (another workstation): a save could only insert.
        Prompter::error(ConflictText(), this);
        return false;
    }
    // Each entry ties a field to the input that gets the focus and to its message; another
    // required field needs only another entry.
    const struct {
        const char *field;
        QWidget *widget;
        const char16_t *message;
    } required[] = {
        {"KESSANTSUKI", DBCB_KESSANTSUKI, u"決算月を選択してください。"},
        {"SHIMEBI", DBCB_SHIMEBI, u"締め日を選択してください。"},
    };
    for (const auto &r : required) {
        // Stops at the first null field, so one message appears per attempt: with both empty, the
        // user is asked for "決算月" first and for "締め日" on the next save.
        if (!b->fieldByName(QLatin1String(r.field)).isNull()) continue;
        Prompter::warn(QString::fromUtf16(r.message), this);
        r.widget->setFocus();
        return false;
    }
    return true;
}
