/*
 * Extends a table view with a painted title row, styled cells and a column set that can be saved.
 * Three numberings meet here: grid columns (positions in m_columns), model columns (the header's
 * logical sections) and visual positions. rebuildIndex() links the first two, and applyColumns()
 * pushes the set onto the header. Drags and resizes by the user come back through onSectionMoved()
 * and onSectionResized(), which m_applying mutes while the code itself arranges sections. The
 * header and the delegate read their settings straight from the grid, and cellStyle() settles a
 * cell's look before it is painted.
 */
#include "core/MultiTitleDBGrid.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QSaveFile>

#include "core/DMp.h"
#include "data/DatasetModel.h"
#include "data/ModelRoles.h"

namespace {

// A zero result means that no horizontal alignment was chosen, which the callers test for.
Qt::Alignment horizontalPart(Qt::Alignment a) { return a & Qt::AlignHorizontal_Mask; }

// Fills in only the missing half: AlignRight alone gains AlignVCenter, and no flags at all become
// left and vertically centred.
Qt::Alignment withVertical(Qt::Alignment a)
{
    if (!(a & Qt::AlignVertical_Mask)) a |= Qt::AlignVCenter;
    if (!(a & Qt::AlignHorizontal_Mask)) a |= Qt::AlignLeft;
    return a;
}
} // namespace

// ---------------------------------------------------------------------------
// Title row

TMultiTitleHeader::TMultiTitleHeader(TMultiTitleDBGrid *grid)
    : QHeaderView(Qt::Horizontal, grid), m_grid(grid)
{
    setSectionsClickable(true);
    setSectionsMovable(true);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setStretchLastSection(false);
    setSectionResizeMode(QHeaderView::Interactive);
    setMinimumSectionSize(4);
}

QSize TMultiTitleHeader::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    // The height is negative until one is set or the grid is first laid out while visible, hence
    // the clamp.
    s.setHeight(qMax(0, m_grid->m_titleHeight));
    return s;
}

void TMultiTitleHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid()) return;
    painter->save();
    // The section's last pixel row and column stand for the grid line:
    // silver around every title cell.
    painter->fillRect(rect, m_grid->m_titleLineColor);
    // The pixels left out here keep the line colour filled above. A section of 80 × 20 without a
    // top line gives a cell of 79 × 19, and 78 × 18 when m_borderLine is off as well.
    QRect cell = rect.adjusted(0, m_grid->m_titleTopLine ? 1 : 0, -1, -1);
    if (!m_grid->m_borderLine) cell.adjust(0, 0, -1, -1);

    const QModelIndex cur = m_grid->currentIndex();
    const bool highlighted = m_grid->m_titleHighlight && cur.isValid() && cur.column() == logicalIndex;

    QLinearGradient g(cell.topLeft(), cell.bottomLeft());
    g.setColorAt(0, highlighted ? m_grid->m_titleActiveColor : m_grid->m_titleBackColor);
    g.setColorAt(1, highlighted ? m_grid->m_titleActiveColorTo : m_grid->m_titleBackColorTo);
    painter->fillRect(cell, g);

    painter->setFont(m_grid->m_titleFont);
    painter->setPen(highlighted ? m_grid->m_titleActiveFontColor : m_grid->m_titleFontColor);
    const int gc = m_grid->gridColumnOfModelColumn(logicalIndex);
    // A section outside the column set is centred; one in the set whose flags have no horizontal
    // part falls back to left.
    Qt::Alignment align = gc >= 0 ? horizontalPart(m_grid->m_columns[gc].TitleAlignment) : Qt::AlignHCenter;
    if (!align) align = Qt::AlignLeft;
    const QString text = TMultiTitleDBGrid::splitTitle(m_grid->titleOfModelColumn(logicalIndex));
    const QRect textRect = cell.adjusted(1, 2, -1, 0);
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() == 1) {
        painter->drawText(textRect, int(align | Qt::AlignVCenter) | Qt::TextWordWrap | Qt::TextExpandTabs, text);
    } else {
        // Two-line titles start at the top; the lines close up when the
        // font's line spacing is more than the title row holds.
        const QFontMetrics fm(m_grid->m_titleFont);
        // Two lines in a text area 30 pixels high get at most 15 each: a font height of 18 is
        // squeezed to 15, one of 14 stays 14. The lower bound keeps the step positive in a very
        // low title row.
        const int step = qMax(1, qMin(fm.height(), textRect.height() / int(lines.size())));
        for (int i = 0; i < lines.size(); ++i) {
            const QRect lineRect(textRect.left(), textRect.top() + i * step, textRect.width(), step);
            // Without TextDontClip, letters taller than a squeezed step would be cut off.
            painter->drawText(lineRect, int(align | Qt::AlignVCenter) | Qt::TextExpandTabs | Qt::TextDontClip,
                              lines[i]);
        }
    }
    painter->restore();
}

// ---------------------------------------------------------------------------
// Cells and the in-place editor

TMultiTitleDelegate::TMultiTitleDelegate(TMultiTitleDBGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

void TMultiTitleDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The look is final here, the custom styler included; what follows only carries it out.
    const TGridCellStyle st = m_grid->cellStyle(index);
    painter->save();
    const QRect r = option.rect;
    if (st.gradientTo.isValid()) {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, st.background);
        g.setColorAt(1, st.gradientTo);
        painter->fillRect(r, g);
    } else {
        painter->fillRect(r, st.background);
    }

    QFont f = option.font;
    const QVariant fv = index.data(Qt::FontRole);
    // The model's font must be in place before the text is measured and shortened, or the ellipsis
    // would be set for the wrong width.
    if (fv.isValid()) f = fv.value<QFont>();
    painter->setFont(f);
    painter->setPen(st.text);
    QString text = index.data(Qt::DisplayRole).toString();
    const QRect tr = r.adjusted(2, st.wordWrap ? 2 : 0, -2, st.wordWrap ? -2 : 0);
    int flags = int(withVertical(st.alignment));
    if (st.wordWrap) {
        flags |= Qt::TextWordWrap;
    } else {
        // A single-line cell shows a line break as a space and ends in an ellipsis when too
        // narrow; a wrapped cell keeps its breaks and its full text.
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text = QFontMetrics(f).elidedText(text, Qt::ElideRight, tr.width());
    }
    // Covers only the area the text takes up, so it needs the final flags and the shortened text,
    // and must come before the text is drawn.
    if (st.textBox.isValid() && !text.isEmpty())
        painter->fillRect(QFontMetrics(f).boundingRect(tr, flags, text), st.textBox);
    painter->drawText(tr, flags, text);

    if (st.lineTop || st.lineBottom || st.lineLeft || st.lineRight) {
        painter->setPen(QPen(st.lineColor, 1));
        if (st.lineTop) painter->drawLine(r.topLeft(), r.topRight());
        if (st.lineBottom) painter->drawLine(r.bottomLeft(), r.bottomRight());
        if (st.lineLeft) painter->drawLine(r.topLeft(), r.bottomLeft());
        if (st.lineRight) painter->drawLine(r.topRight(), r.bottomRight());
    }

    // The selection frame uses the same edge pixels as the lines above, so it is drawn last to win
    // where both are set.
    if (st.frameTop || st.frameBottom || st.frameLeft || st.frameRight) {
        painter->setPen(QPen(st.frameColor, 1));
        if (st.frameTop) painter->drawLine(r.topLeft(), r.topRight());
        if (st.frameBottom) painter->drawLine(r.bottomLeft(), r.bottomRight());
        if (st.frameLeft) painter->drawLine(r.topLeft(), r.bottomLeft());
        if (st.frameRight) painter->drawLine(r.topRight(), r.bottomRight());
    }
    painter->restore();
}

QWidget *TMultiTitleDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    QWidget *w = QStyledItemDelegate::createEditor(parent, option, index);
    // The base class may give no editor, for example for an invalid index.
    if (!w) return w;
    QPalette p = w->palette();
    p.setColor(QPalette::Base, m_grid->m_enterColor);
    p.setColor(QPalette::Window, m_grid->m_enterColor);
    w->setPalette(p);
    // Without the fill, parts that the editor does not paint itself would let the cell's text show
    // through.
    w->setAutoFillBackground(true);
    // 1 switches the input method off for the editor and 2 switches it on; other values leave what
    // Qt chose.
    if (m_grid->m_imeMode == 1) w->setAttribute(Qt::WA_InputMethodEnabled, false);
    else if (m_grid->m_imeMode == 2) w->setAttribute(Qt::WA_InputMethodEnabled, true);
    return w;
}

// ---------------------------------------------------------------------------
// Grid

TMultiTitleDBGrid::TMultiTitleDBGrid(QWidget *parent) : QTableView(parent)
{
    m_header = new TMultiTitleHeader(this);
    setHorizontalHeader(m_header);
    m_delegate = new TMultiTitleDelegate(this);
    setItemDelegate(m_delegate);

    // No row indicator; every row the same height, so large models scroll
    // without measuring rows.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setWordWrap(false);
    setSortingEnabled(false);
    setCornerButtonEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    // -1 means not set yet; updateGeometries() then puts in one row height. The title background,
    // title font and entry colours below are only starting values, replaced by
    // applyColorSettings() further down, while the active title colours are left alone there.
    m_titleHeight = -1;
    m_titleHighlight = false;
    m_enterColor = TDM_p::toColor(0x88FCFF);
    m_titleActiveColor = TDM_p::toColor(0x9FEBFD);
    m_titleActiveColorTo = TDM_p::toColor(0x56B4FE);
    m_titleBackColor = palette().color(QPalette::Button);
    m_titleBackColorTo = palette().color(QPalette::Highlight);
    m_borderLine = false;
    m_oldSelectedIndex = -1;
    m_titleVertMargin = 4;
    m_titleHorzMargin = 4;
    m_titleActiveFontColor = palette().color(QPalette::WindowText);
    m_titleFontColor = palette().color(QPalette::WindowText);
    // The windows' title font is 12 pixels high.
    m_titleFont = font();
    m_titleFont.setPixelSize(12);
    m_header->setFont(m_titleFont);
    applyColorSettings();

    connect(m_header, &QHeaderView::sectionClicked, this, [this](int logical) {
        // The signal reports the position in the column set, since the logical section stops
        // matching it once columns are reordered; it is -1 for a section outside the set.
        const int gc = gridColumnOfModelColumn(logical);
        emit TitleClick(gc, fieldNameOf(logical));
    });
    connect(m_header, &QHeaderView::sectionResized, this, &TMultiTitleDBGrid::onSectionResized);
    connect(m_header, &QHeaderView::sectionMoved, this, &TMultiTitleDBGrid::onSectionMoved);
}

TMultiTitleDBGrid::~TMultiTitleDBGrid() = default;

void TMultiTitleDBGrid::applyColorSettings()
{
    // Supplies the default settings when DM_p is null. The reference below may bind to it, so it
    // has to live until the end of the method.
    TDM_p defaults;
    const TDM_p &s = DM_p ? *DM_p : defaults;
    m_titleBackColor = TDM_p::toColor(s.TITLE_FROM_COLOR);
    m_titleBackColorTo = TDM_p::toColor(s.TITLE_COLOR);
    m_titleFontColor = TDM_p::toColor(s.TITLE_FONT_COLOR);
    m_enterColor = TDM_p::toColor(s.ENTER_COLOR);
    m_gridColor = TDM_p::toColor(s.GRID_COLOR);
    // Totals rows and alternate rows share one colour setting.
    m_totalsColor = TDM_p::toColor(s.GRID_COLOR);
    m_selectColor = TDM_p::toColor(s.SELECT_GRID_COLOR);
    m_selectBorderColor = TDM_p::toColor(s.SELECT_GRID_BORDER_COLOR);
    m_header->viewport()->update();
    viewport()->update();
}

void TMultiTitleDBGrid::setModel(QAbstractItemModel *model)
{
    // Cutting the old connections by handle keeps a replaced model that lives on from rebuilding
    // this grid's columns.
    for (const auto &c : std::as_const(m_modelConnections)) disconnect(c);
    m_modelConnections.clear();
    QTableView::setModel(model);
    if (model) {
        // These connections are made after the base call, so they run behind the header's own on
        // the same signals: the sections are up to date when applyColumns() works on them.
        auto changed = [this] { onModelColumnsChanged(); };
        m_modelConnections << connect(model, &QAbstractItemModel::modelReset, this, changed)
                           << connect(model, &QAbstractItemModel::columnsInserted, this, changed)
                           << connect(model, &QAbstractItemModel::columnsRemoved, this, changed)
                           << connect(model, &QAbstractItemModel::columnsMoved, this, changed)
                           << connect(model, &QAbstractItemModel::layoutChanged, this, [this] { viewport()->update(); })
                           << connect(model, &QAbstractItemModel::rowsInserted, this, [this] { viewport()->update(); })
                           << connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { viewport()->update(); });
    }
    // Forgetting the last column makes the next current cell announce its column again.
    m_oldSelectedIndex = -1;
    onModelColumnsChanged();
}

void TMultiTitleDBGrid::setTitleHeight(int h)
{
    if (h < 0) h = 0;
    if (h == m_titleHeight) return;
    // The header takes its height from sizeHint(), which reads this field, so it is set before the
    // layout is redone.
    m_titleHeight = h;
    m_header->updateGeometry();
    updateGeometries();
    m_header->viewport()->update();
}

void TMultiTitleDBGrid::setTitleLines(const QColor &c, bool topLine)
{
    m_titleLineColor = c;
    m_titleTopLine = topLine;
    m_header->viewport()->update();
}

void TMultiTitleDBGrid::setTitleFont(const QFont &f)
{
    m_titleFont = f;
    m_header->setFont(f);
    m_header->viewport()->update();
}

bool TMultiTitleDBGrid::TitlesVisible() const { return !m_header->isHidden(); }

void TMultiTitleDBGrid::setTitlesVisible(bool on) { m_header->setVisible(on); }

void TMultiTitleDBGrid::setAlternateRows(bool on)
{
    m_alternateRows = on;
    viewport()->update();
}

void TMultiTitleDBGrid::setWholeRowSelect(bool on)
{
    // Besides the selection, this decides whether cellStyle() treats a whole row or a single cell
    // as current.
    m_wholeRow = on;
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    viewport()->update();
}

void TMultiTitleDBGrid::setLastRowIsTotals(bool on)
{
    m_lastRowTotals = on;
    viewport()->update();
}

void TMultiTitleDBGrid::setCellStyler(CellStyler styler)
{
    m_styler = std::move(styler);
    viewport()->update();
}

void TMultiTitleDBGrid::updateGeometries()
{
    // Must come before the base call, which sizes the header from sizeHint(). Waiting until the
    // grid is visible leaves room to set a title height or a row height beforehand.
    if (m_titleHeight < 0 && isVisible()) m_titleHeight = verticalHeader()->defaultSectionSize();
    QTableView::updateGeometries();
}

void TMultiTitleDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // With whole-row selection all cells of the old and the new row change their look, not just
    // the two current cells.
    if (m_wholeRow && current.row() != previous.row()) viewport()->update();
    if (!current.isValid()) return;
    // m_oldSelectedIndex holds a model column, while the signal carries a grid column. An invalid
    // current cell has returned above without resetting it, so coming back to the same column
    // emits nothing.
    if (current.column() != m_oldSelectedIndex) {
        m_oldSelectedIndex = current.column();
        m_header->viewport()->update();
        viewport()->update();
        emit SelectedColumnChanged(gridColumnOfModelColumn(current.column()));
    }
}

void TMultiTitleDBGrid::focusInEvent(QFocusEvent *e)
{
    QTableView::focusInEvent(e);
    // cellStyle() sets the selection frame only while the grid has the focus, so a change of focus
    // needs a repaint.
    viewport()->update();
}

void TMultiTitleDBGrid::focusOutEvent(QFocusEvent *e)
{
    QTableView::focusOutEvent(e);
    viewport()->update();
}

// A row counts as totals by position, when it is the last and lastRowIsTotals is set, or by the
// role on its first column. With 10 rows, row 9 qualifies by position; row 10 is out of range and
// gives false.
bool TMultiTitleDBGrid::isTotalsRow(const QAbstractItemModel *model, int row, bool lastRowIsTotals)
{
    if (!model || row < 0) return false;
    const int n = model->rowCount();
    if (row >= n) return false;
    if (lastRowIsTotals && row == n - 1) return true;
    return model->columnCount() > 0 && model->index(row, 0).data(KivunaRole::IsTotalsRowRole).toBool();
}

TGridCellStyle TMultiTitleDBGrid::cellStyle(const QModelIndex &index) const
{
    TGridCellStyle st;
    const QModelIndex cur = currentIndex();
    st.current = cur.isValid() && (m_wholeRow ? index.row() == cur.row() : index == cur);
    st.focused = hasFocus();
    st.totals = isTotalsRow(index.row());
    st.gridColumn = gridColumnOfModelColumn(index.column());
    st.fieldName = st.gridColumn >= 0 ? m_columns[st.gridColumn].FieldName : fieldNameOf(index.column());

    const QVariant bg = index.data(Qt::BackgroundRole);
    // The first match wins: current, totals, the model's own background, alternate rows, then the
    // base colour. Rows count from 0, so the alternate colour falls on rows 1, 3 and 5.
    if (st.current) st.background = m_selectColor;
    else if (st.totals) st.background = m_totalsColor;
    else if (bg.isValid()) st.background = bg.value<QBrush>().color();
    else if (m_alternateRows && (index.row() % 2) == 1) st.background = m_gridColor;
    else st.background = palette().color(QPalette::Base);

    const QVariant fg = index.data(Qt::ForegroundRole);
    st.text = fg.isValid() ? fg.value<QBrush>().color() : palette().color(QPalette::Text);

    // The column set's alignment goes first. When it has no horizontal part the model is asked,
    // and withVertical() fills in what is still missing.
    Qt::Alignment a = st.gridColumn >= 0 ? m_columns[st.gridColumn].Alignment : Qt::Alignment();
    if (!horizontalPart(a)) {
        const QVariant av = index.data(Qt::TextAlignmentRole);
        if (av.isValid()) a = Qt::Alignment(av.toInt());
    }
    st.alignment = withVertical(a);
    if (st.totals && !m_totalsCaptionField.isEmpty() && st.fieldName == m_totalsCaptionField) {
        st.alignment = Qt::AlignCenter;
        st.wordWrap = true;
    }

    st.frameColor = m_selectBorderColor;
    if (st.current && st.focused) {
        st.frameTop = st.frameBottom = true;
        if (m_wholeRow) {
            // The frame's ends belong to the outermost shown sections in visual order. With six
            // sections of which positions 0 and 5 are hidden, first becomes 1 and last 4.
            const int v = m_header->visualIndex(index.column());
            int first = 0, last = m_header->count() - 1;
            while (first < m_header->count() && m_header->isSectionHidden(m_header->logicalIndex(first))) ++first;
            while (last >= 0 && m_header->isSectionHidden(m_header->logicalIndex(last))) --last;
            st.frameLeft = v == first;
            st.frameRight = v == last;
        } else {
            st.frameLeft = st.frameRight = true;
        }
    }
    // The styler comes last, so it can override anything decided above; it is called for each cell
    // that is painted.
    if (m_styler) m_styler(index, st);
    return st;
}

// ---- Columns -----------------------------------------------------------------

QString TMultiTitleDBGrid::fieldNameOf(const QAbstractItemModel *model, int modelColumn)
{
    if (!model || modelColumn < 0 || modelColumn >= model->columnCount()) return QString();
    QString name = model->headerData(modelColumn, Qt::Horizontal, KivunaRole::FieldNameRole).toString();
    // A model without the field name role is matched by its header text instead.
    if (name.isEmpty()) name = model->headerData(modelColumn, Qt::Horizontal, Qt::DisplayRole).toString();
    return name;
}

QString TMultiTitleDBGrid::fieldNameOf(int modelColumn) const { return fieldNameOf(model(), modelColumn); }

// Returns a model column. Case is ignored, and the lowest column wins among equal names.
int TMultiTitleDBGrid::columnByFieldName(const QString &fieldName) const
{
    const QAbstractItemModel *m = model();
    if (!m || fieldName.isEmpty()) return -1;
    const int n = m->columnCount();
    for (int c = 0; c < n; ++c)
        if (fieldNameOf(m, c).compare(fieldName, Qt::CaseInsensitive) == 0) return c;
    return -1;
}

// Returns a position in the column set, even for a field that the model does not hold.
int TMultiTitleDBGrid::gridColumnByFieldName(const QString &fieldName) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].FieldName.compare(fieldName, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Gives -1 both for a position out of range and for a column that is matched to no model column.
int TMultiTitleDBGrid::modelColumnOf(int gridColumn) const
{
    return gridColumn >= 0 && gridColumn < m_modelColOfGridCol.size() ? m_modelColOfGridCol[gridColumn] : -1;
}

int TMultiTitleDBGrid::gridColumnOfModelColumn(int modelColumn) const
{
    return m_gridColOfModelCol.value(modelColumn, -1);
}

void TMultiTitleDBGrid::rebuildIndex()
{
    m_gridColOfModelCol.clear();
    m_modelColOfGridCol = QList<int>(m_columns.size(), -1);
    const QAbstractItemModel *m = model();
    if (!m) return;
    QHash<QString, int> byName;
    // Counting down lets a lower column overwrite a higher one of the same name: for A, B, A the
    // entry for A ends as 0, as in columnByFieldName().
    for (int c = m->columnCount() - 1; c >= 0; --c) byName.insert(fieldNameOf(m, c).toUpper(), c);
    for (int i = 0; i < m_columns.size(); ++i) {
        const int mc = byName.value(m_columns[i].FieldName.toUpper(), -1);
        // One model column serves one grid column; a second entry for the same field keeps -1 and
        // is not placed.
        if (mc >= 0 && !m_gridColOfModelCol.contains(mc)) {
            m_gridColOfModelCol.insert(mc, i);
            m_modelColOfGridCol[i] = mc;
        }
    }
}

int TMultiTitleDBGrid::defaultWidthOf(int modelColumn) const
{
    const QAbstractItemModel *m = model();
    const QVariant w = m ? m->headerData(modelColumn, Qt::Horizontal, KivunaRole::DisplayWidthRole) : QVariant();
    // The role counts characters: 10 of them with a zero 7 pixels wide give 10 × 7 + 4 = 74
    // pixels. Zero, negative or missing values use the header's default.
    if (w.isValid() && w.toInt() > 0) return w.toInt() * fontMetrics().horizontalAdvance(QLatin1Char('0')) + 4;
    return m_header->defaultSectionSize();
}

// Follows the model's order but reuses the entry a field already has, so its title, width and
// visibility survive a model reset. Entries whose field is gone are dropped.
void TMultiTitleDBGrid::rebuildDefaultColumns()
{
    QList<TGridColumn> cols;
    const QAbstractItemModel *m = model();
    if (m) {
        for (int c = 0; c < m->columnCount(); ++c) {
            const QString name = fieldNameOf(m, c);
            const int old = gridColumnByFieldName(name);
            if (old >= 0) {
                cols << m_columns[old];
                continue;
            }
            cols << TGridColumn(name);
        }
    }
    // Replaced only now, because the lookups in the loop still read the old set.
    m_columns = cols;
}

void TMultiTitleDBGrid::onModelColumnsChanged()
{
    // A set given by setColumns() is kept and only matched anew to the model's columns.
    if (!m_ownColumns) rebuildDefaultColumns();
    applyColumns();
}

void TMultiTitleDBGrid::applyColumns()
{
    rebuildIndex();
    const QAbstractItemModel *m = model();
    if (!m) return;
    // Moving and resizing sections below raises the same signals as the user's mouse; unmuted,
    // they would write a half-applied order back into m_columns while the loop runs over it.
    m_applying = true;
    const int n = m->columnCount();
    for (int c = 0; c < n; ++c)
        if (!m_gridColOfModelCol.contains(c)) m_header->setSectionHidden(c, true);
    // Counts only columns that the model holds, so missing ones leave no gap. For the set C, A on
    // a model A, B, C, moving C to 0 gives C, A, B; A already stands at 1, and the hidden B ends
    // up last.
    int pos = 0;
    for (int i = 0; i < m_columns.size(); ++i) {
        const int mc = m_modelColOfGridCol[i];
        if (mc < 0) continue;
        const int v = m_header->visualIndex(mc);
        if (v != pos) m_header->moveSection(v, pos);
        ++pos;
        // The section is shown first so that the width goes to a live section; the header
        // remembers it when the column is hidden again. A negative Width means that none was
        // chosen.
        m_header->setSectionHidden(mc, false);
        m_header->resizeSection(mc, m_columns[i].Width >= 0 ? m_columns[i].Width : defaultWidthOf(mc));
        m_header->setSectionHidden(mc, !m_columns[i].Visible);
    }
    m_applying = false;
    m_header->viewport()->update();
    viewport()->update();
}

void TMultiTitleDBGrid::onSectionResized(int logical, int, int newSize)
{
    // Hiding a section reports a new size of 0; taking that over would lose the width the column
    // needs when it is shown again.
    if (m_applying || newSize <= 0) return;
    const int gc = gridColumnOfModelColumn(logical);
    if (gc >= 0) m_columns[gc].Width = newSize;
}

void TMultiTitleDBGrid::onSectionMoved(int, int, int)
{
    if (m_applying) return;
    syncFromHeader();
}

void TMultiTitleDBGrid::syncFromHeader()
{
    // Re-order the column set by the header's visual order; columns the model
    // does not hold keep their place at the end.
    QList<QPair<int, int>> keyed; // (visual index or large, original index)
    for (int i = 0; i < m_columns.size(); ++i) {
        // Visual positions stay far below 1000000, and adding i keeps absent columns in their own
        // order: A at position 1, an absent X and C at position 0 sort to C, A, X.
        const int mc = modelColumnOf(i);
        keyed << qMakePair(mc >= 0 ? m_header->visualIndex(mc) : 1000000 + i, i);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](auto a, auto b) { return a.first < b.first; });
    QList<TGridColumn> cols;
    for (const auto &k : keyed) cols << m_columns[k.second];
    m_columns = cols;
    // The positions in m_columns have changed, so both index maps are stale until this runs.
    rebuildIndex();
}

DatasetModel *TMultiTitleDBGrid::BindDataset(Dataset *ds)
{
    // The grid is the model's parent and frees it; the caller must not delete the returned
    // pointer.
    auto *model = new DatasetModel(ds, this);
    setModel(model);
    connect(model, &DatasetModel::currentRowChanged, this, [this, model](int row) {
        // The row test ends the round trip: after a move in the grid, the model's signal finds the
        // grid already on that row. With no current cell the column is -1, which qMax turns into
        // the first.
        if (row >= 0 && row != currentIndex().row())
            setCurrentIndex(model->index(row, qMax(0, currentIndex().column())));
    });
    // setModel() gives the view a new selection model, so this connection has to come after it.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, model,
            [model](const QModelIndex &cur) { if (cur.isValid()) model->setCurrentRow(cur.row()); });
    return model;
}

void TMultiTitleDBGrid::setColumns(const QList<TGridColumn> &columns)
{
    m_columns = columns;
    // From here on changes of the model no longer rebuild the set, until clearColumns() is called.
    m_ownColumns = true;
    applyColumns();
}

void TMultiTitleDBGrid::clearColumns()
{
    m_ownColumns = false;
    // Emptied before the rebuild, which would otherwise take over the old titles and widths.
    m_columns.clear();
    onModelColumnsChanged();
}

QList<TGridColumn> TMultiTitleDBGrid::columns() const
{
    QList<TGridColumn> cols = m_columns;
    // Puts the width in use in place of the stored one, so a column with no chosen width reports
    // real pixels rather than a negative value.
    for (int i = 0; i < cols.size(); ++i) cols[i].Width = columnWidth(i);
    return cols;
}

TGridColumn TMultiTitleDBGrid::gridColumn(int i) const
{
    if (i < 0 || i >= m_columns.size()) return TGridColumn();
    TGridColumn c = m_columns[i];
    c.Width = columnWidth(i);
    return c;
}

// The set's own title goes before the model's header text. The ';' that marks a line break is
// still in it.
QString TMultiTitleDBGrid::columnTitle(int gridColumn) const
{
    if (gridColumn < 0 || gridColumn >= m_columns.size()) return QString();
    if (!m_columns[gridColumn].Title.isEmpty()) return m_columns[gridColumn].Title;
    const int mc = modelColumnOf(gridColumn);
    return mc >= 0 ? model()->headerData(mc, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
}

QString TMultiTitleDBGrid::titleOfModelColumn(int modelColumn) const
{
    const int gc = gridColumnOfModelColumn(modelColumn);
    if (gc >= 0) return columnTitle(gc);
    return model() ? model()->headerData(modelColumn, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
}

void TMultiTitleDBGrid::setColumnTitle(int gridColumn, const QString &title)
{
    if (gridColumn < 0 || gridColumn >= m_columns.size()) return;
    // An empty title brings the model's header text back, as columnTitle() then falls through to
    // it.
    m_columns[gridColumn].Title = title;
    m_header->viewport()->update();
}

bool TMultiTitleDBGrid::setColumnTitleByField(const QString &fieldName, const QString &title)
{
    const int gc = gridColumnByFieldName(fieldName);
    if (gc < 0) return false;
    setColumnTitle(gc, title);
    return true;
}

int TMultiTitleDBGrid::columnWidth(int gridColumn) const
{
    if (gridColumn < 0 || gridColumn >= m_columns.size()) return 0;
    const int mc = modelColumnOf(gridColumn);
    // The header knows the width of a shown column. A hidden section measures 0, so the stored
    // width answers for it, and the default only when none is stored.
    if (mc >= 0 && !m_header->isSectionHidden(mc)) return m_header->sectionSize(mc);
    if (m_columns[gridColumn].Width >= 0) return m_columns[gridColumn].Width;
    return mc >= 0 ? defaultWidthOf(mc) : m_header->defaultSectionSize();
}

void TMultiTitleDBGrid::setColumnWidthPx(int gridColumn, int width)
{
    if (gridColumn < 0 || gridColumn >= m_columns.size()) return;
    m_columns[gridColumn].Width = width;
    const int mc = modelColumnOf(gridColumn);
    // For a hidden column only the stored width changes; setColumnVisible() applies it when the
    // column is shown.
    if (mc >= 0 && !m_header->isSectionHidden(mc)) m_header->resizeSection(mc, width);
}

bool TMultiTitleDBGrid::isColumnVisible(int gridColumn) const
{
    return gridColumn >= 0 && gridColumn < m_columns.size() && m_columns[gridColumn].Visible;
}

void TMultiTitleDBGrid::setColumnVisible(int gridColumn, bool visible)
{
    if (gridColumn < 0 || gridColumn >= m_columns.size()) return;
    // Taken before the section is hidden, when it would measure 0: a column 120 pixels wide comes
    // back with 120.
    m_columns[gridColumn].Width = columnWidth(gridColumn);
    m_columns[gridColumn].Visible = visible;
    const int mc = modelColumnOf(gridColumn);
    if (mc < 0) return;
    m_applying = true;
    m_header->setSectionHidden(mc, false);
    m_header->resizeSection(mc, m_columns[gridColumn].Width);
    m_header->setSectionHidden(mc, !visible);
    m_applying = false;
}

int TMultiTitleDBGrid::SelectedIndex() const
{
    const QModelIndex cur = currentIndex();
    return cur.isValid() ? gridColumnOfModelColumn(cur.column()) : -1;
}

bool TMultiTitleDBGrid::setSelectedIndex(int gridColumn)
{
    const int mc = modelColumnOf(gridColumn);
    // A hidden column or an empty model cannot take the current cell, so the selection stays as it
    // is. Otherwise the current row is kept, or row 0 is used when there is none.
    if (mc < 0 || !model() || m_header->isSectionHidden(mc) || model()->rowCount() == 0) return false;
    const int row = currentIndex().isValid() ? currentIndex().row() : 0;
    setCurrentIndex(model()->index(row, mc));
    return true;
}

QString TMultiTitleDBGrid::selectedFieldName() const
{
    const QModelIndex cur = currentIndex();
    return cur.isValid() ? fieldNameOf(cur.column()) : QString();
}

// Counts from 1, so 0 is free to mean that there is no current row.
int TMultiTitleDBGrid::RecNo() const
{
    const QModelIndex cur = currentIndex();
    return cur.isValid() ? cur.row() + 1 : 0;
}

int TMultiTitleDBGrid::RecordCount() const { return model() ? model()->rowCount() : 0; }

bool TMultiTitleDBGrid::saveColumnsToFile(const QString &path) const
{
    QJsonArray arr;
    // columns() rather than m_columns, so that the file gets the widths in use.
    for (const TGridColumn &c : columns()) {
        QJsonObject o;
        o.insert(QStringLiteral("field"), c.FieldName);
        o.insert(QStringLiteral("title"), c.Title);
        o.insert(QStringLiteral("width"), c.Width);
        o.insert(QStringLiteral("align"), int(c.Alignment));
        o.insert(QStringLiteral("titleAlign"), int(c.TitleAlignment));
        o.insert(QStringLiteral("visible"), c.Visible);
        arr.append(o);
    }
    QJsonObject root;
    root.insert(QStringLiteral("columns"), arr);
    // QSaveFile replaces the target only in commit(), so a failed write leaves the earlier layout
    // whole.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(QJsonDocument(root).toJson());
    return f.commit();
}

bool TMultiTitleDBGrid::loadColumnsFromFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    // Returns before setColumns(), so an unreadable file leaves the grid's columns unchanged.
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return false;
    QList<TGridColumn> cols;
    for (const QJsonValue &v : doc.object().value(QStringLiteral("columns")).toArray()) {
        const QJsonObject o = v.toObject();
        TGridColumn c;
        c.FieldName = o.value(QStringLiteral("field")).toString();
        // An entry without a field name could not be matched by name and is dropped.
        if (c.FieldName.isEmpty()) continue;
        c.Title = o.value(QStringLiteral("title")).toString();
        // Missing values get defaults: -1 makes applyColumns() use the default width, a title is
        // centred and a column is shown.
        c.Width = o.value(QStringLiteral("width")).toInt(-1);
        c.Alignment = Qt::Alignment(o.value(QStringLiteral("align")).toInt());
        c.TitleAlignment = Qt::Alignment(o.value(QStringLiteral("titleAlign")).toInt(int(Qt::AlignHCenter)));
        c.Visible = o.value(QStringLiteral("visible")).toBool(true);
        cols << c;
    }
    // The loaded set now counts as the grid's own, and model columns it does not name are hidden.
    setColumns(cols);
    return true;
}

// Only the first ';' becomes a line break: A;B;C gives A above B;C.
QString TMultiTitleDBGrid::splitTitle(const QString &title)
{
    const int i = title.indexOf(QLatin1Char(';'));
    if (i < 0) return title;
    return title.left(i) + QLatin1Char('\n') + title.mid(i + 1);
}

// For uses on one line: all ';' go without a space in their place, so A;B gives AB.
QString TMultiTitleDBGrid::flatTitle(const QString &title)
{
    QString t = title;
    t.remove(QLatin1Char(';'));
    return t;
}
