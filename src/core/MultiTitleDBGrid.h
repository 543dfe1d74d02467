#pragma once
// The grid of every list, picker and report window: a table view over any
// item model with a gradient title row of its own height, two-line titles
// (";" splits a title), a highlighted title for the selected column, row
// colours from the colour settings and an in-place editor in the entry
// colour. The grid keeps its own column set (field, title, width,
// alignment, visibility, order) over the model's columns, so two grids can
// show different columns of one model, and it saves and loads that set as a
// layout file.
#include <QColor>
#include <QFont>
#include <QHash>
#include <QHeaderView>
#include <QList>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>

// One column of the grid.
struct TGridColumn {
    TGridColumn() = default;
    TGridColumn(const QString &fieldName, const QString &title = QString()) : FieldName(fieldName), Title(title) {}

    QString FieldName;                                // the model column's field name
    QString Title;                                    // empty: the model's header text
    int Width = -1;                                   // pixels; -1: from the field's display width
    Qt::Alignment Alignment = {};                     // cell text; empty: the model's alignment
    Qt::Alignment TitleAlignment = Qt::AlignHCenter;  // left, right or centre
    bool Visible = true;

    bool operator==(const TGridColumn &) const = default;
};

// A report grid's column: the field, its title, its width in pixels, the cells
// centred or not, shown or hidden.
inline TGridColumn GridColumn(const char *field, const QString &title, int width, bool centred = false,
                              bool visible = true)
{
    TGridColumn c(QLatin1String(field), title);
    c.Width = width;
    if (centred) c.Alignment = Qt::AlignHCenter;
    c.Visible = visible;
    return c;
}

// How one cell is drawn. The grid fills it with its defaults; a window's
// cell styler may change any of it (the windows' own cell drawing).
struct TGridCellStyle {
    // Facts about the cell (inputs).
    bool current = false;   // the current cell, or in whole-row mode the current row
    bool focused = false;   // the grid has the focus
    bool totals = false;    // the cell is on a totals row
    int gridColumn = -1;    // index in the grid's column set
    QString fieldName;
    // Drawing (outputs).
    QColor background;
    QColor text;
    Qt::Alignment alignment;
    bool wordWrap = false;
    bool frameTop = false, frameBottom = false, frameLeft = false, frameRight = false;
    QColor frameColor;
    // A vertical gradient from background down to gradientTo, when valid.
    QColor gradientTo;
    // Ruled edges of the cell (drawn under the frame), in lineColor.
    bool lineTop = false, lineBottom = false, lineLeft = false, lineRight = false;
    QColor lineColor;
    // A box of this colour behind the text only, when valid.
    QColor textBox;
};

class TMultiTitleDBGrid;
class Dataset;
class DatasetModel;

// The title row.
class TMultiTitleHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TMultiTitleHeader(TMultiTitleDBGrid *grid);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    TMultiTitleDBGrid *m_grid;
};

// Cell drawing and the in-place editor.
class TMultiTitleDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TMultiTitleDelegate(TMultiTitleDBGrid *grid);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    TMultiTitleDBGrid *m_grid;
};

class TMultiTitleDBGrid : public QTableView {
    Q_OBJECT
    Q_PROPERTY(int TitleHeight READ TitleHeight WRITE setTitleHeight)
    Q_PROPERTY(bool TitleHighlightFlg READ TitleHighlightFlg WRITE setTitleHighlightFlg)
    Q_PROPERTY(QColor EnterColor READ EnterColor WRITE setEnterColor)
    Q_PROPERTY(QColor TitleActiveColor READ TitleActiveColor WRITE setTitleActiveColor)
    Q_PROPERTY(QColor TitleActiveColorTo READ TitleActiveColorTo WRITE setTitleActiveColorTo)
    Q_PROPERTY(QColor TitleBackColor READ TitleBackColor WRITE setTitleBackColor)
    Q_PROPERTY(QColor TitleBackColorTo READ TitleBackColorTo WRITE setTitleBackColorTo)
    Q_PROPERTY(bool BorderLineFlg READ BorderLineFlg WRITE setBorderLineFlg)
    Q_PROPERTY(int Old_SelectedIndex READ Old_SelectedIndex WRITE setOld_SelectedIndex)
    Q_PROPERTY(int TitleVertMargin READ TitleVertMargin WRITE setTitleVertMargin)
    Q_PROPERTY(int TitleHorzMargin READ TitleHorzMargin WRITE setTitleHorzMargin)
    Q_PROPERTY(QColor TitleActiveFontColor READ TitleActiveFontColor WRITE setTitleActiveFontColor)
    Q_PROPERTY(QColor TitleFontColor READ TitleFontColor WRITE setTitleFontColor)
    Q_PROPERTY(int ImeMode READ ImeMode WRITE setImeMode)

public:
    explicit TMultiTitleDBGrid(QWidget *parent = nullptr);
    ~TMultiTitleDBGrid() override;

    void setModel(QAbstractItemModel *model) override;

    // ---- Title row ------------------------------------------------------
    // Negative values become 0; -1 at creation becomes the row height at the
    // first layout.
    int TitleHeight() const { return m_titleHeight; }
    void setTitleHeight(int h);
    bool TitleHighlightFlg() const { return m_titleHighlight; }
    void setTitleHighlightFlg(bool on) { m_titleHighlight = on; }
    QColor EnterColor() const { return m_enterColor; }
    void setEnterColor(const QColor &c) { m_enterColor = c; }
    QColor TitleActiveColor() const { return m_titleActiveColor; }
    void setTitleActiveColor(const QColor &c) { m_titleActiveColor = c; }
    QColor TitleActiveColorTo() const { return m_titleActiveColorTo; }
    void setTitleActiveColorTo(const QColor &c) { m_titleActiveColorTo = c; }
    QColor TitleBackColor() const { return m_titleBackColor; }
    void setTitleBackColor(const QColor &c) { m_titleBackColor = c; }
    QColor TitleBackColorTo() const { return m_titleBackColorTo; }
    void setTitleBackColorTo(const QColor &c) { m_titleBackColorTo = c; }
    // false: the gradient stops one pixel short of the right and bottom edge.
    bool BorderLineFlg() const { return m_borderLine; }
    void setBorderLineFlg(bool on) { m_borderLine = on; }
    // Model column of the column selected at the last check.
    int Old_SelectedIndex() const { return m_oldSelectedIndex; }
    void setOld_SelectedIndex(int i) { m_oldSelectedIndex = i; }
    int TitleVertMargin() const { return m_titleVertMargin; }
    void setTitleVertMargin(int m) { m_titleVertMargin = m; }
    int TitleHorzMargin() const { return m_titleHorzMargin; }
    void setTitleHorzMargin(int m) { m_titleHorzMargin = m; }
    QColor TitleActiveFontColor() const { return m_titleActiveFontColor; }
    void setTitleActiveFontColor(const QColor &c) { m_titleActiveFontColor = c; }
    QColor TitleFontColor() const { return m_titleFontColor; }
    void setTitleFontColor(const QColor &c) { m_titleFontColor = c; }
    // The lines around the title cells (silver at creation); topLine also
    // rules their top edge.
    QColor TitleLineColor() const { return m_titleLineColor; }
    void setTitleLines(const QColor &c, bool topLine);
    QFont TitleFont() const { return m_titleFont; }
    void setTitleFont(const QFont &f);
    // Input-method mode the in-place editor takes: 1 closed, 2 open, other
    // values leave it as it is.
    int ImeMode() const { return m_imeMode; }
    void setImeMode(int mode) { m_imeMode = mode; }
    bool TitlesVisible() const;
    void setTitlesVisible(bool on);

    // ---- Row colours ------------------------------------------------------
    // Title gradient, title font colour, editor colour and row colours from
    // the colour settings of DM_p (or their defaults when DM_p is absent).
    void applyColorSettings();
    QColor GridColor() const { return m_gridColor; }
    void setGridColor(const QColor &c) { m_gridColor = c; }
    QColor TotalsRowColor() const { return m_totalsColor; }
    void setTotalsRowColor(const QColor &c) { m_totalsColor = c; }
    QColor SelectColor() const { return m_selectColor; }
    void setSelectColor(const QColor &c) { m_selectColor = c; }
    QColor SelectBorderColor() const { return m_selectBorderColor; }
    void setSelectBorderColor(const QColor &c) { m_selectBorderColor = c; }
    // Odd rows in the window colour, even rows in GridColor (default on).
    bool AlternateRows() const { return m_alternateRows; }
    void setAlternateRows(bool on);
    // Whole-row selection (lists, key grids) or single cells (value grids).
    bool WholeRowSelect() const { return m_wholeRow; }
    void setWholeRowSelect(bool on);
    // The last row is the totals row (reports); rows whose IsTotalsRowRole
    // is true are totals rows in any case.
    bool LastRowIsTotals() const { return m_lastRowTotals; }
    void setLastRowIsTotals(bool on);
    // The column whose text is drawn centred on the totals row.
    QString TotalsCaptionField() const { return m_totalsCaptionField; }
    void setTotalsCaptionField(const QString &field) { m_totalsCaptionField = field; }
    using CellStyler = std::function<void(const QModelIndex &, TGridCellStyle &)>;
    // A window's own cell drawing, called after the defaults are filled in.
    void setCellStyler(CellStyler styler);
    TGridCellStyle cellStyle(const QModelIndex &index) const;
    bool isTotalsRow(int row) const { return isTotalsRow(model(), row, m_lastRowTotals); }

    // ---- Columns ----------------------------------------------------------
    // Without a column set of its own the grid shows every model column.
    void setColumns(const QList<TGridColumn> &columns);
    // Shows a dataset: a model over it owned by the grid, with the grid's
    // current row and the dataset's cursor kept in step both ways.
    DatasetModel *BindDataset(Dataset *ds);
    void clearColumns();
    bool hasOwnColumns() const { return m_ownColumns; }
    // The column set in display order, with the widths and visibility the
    // user gave them.
    QList<TGridColumn> columns() const;
    int gridColumnCount() const { return int(m_columns.size()); }
    TGridColumn gridColumn(int i) const;
    // The model column behind grid column i; -1 when the model has no such field.
    int modelColumnOf(int gridColumn) const;
    // The grid column showing a model column; -1 when none.
    int gridColumnOfModelColumn(int modelColumn) const;
    // The model column of a field name; -1 when none.
    int columnByFieldName(const QString &fieldName) const;
    // The grid column of a field name; -1 when the grid has no such column.
    int gridColumnByFieldName(const QString &fieldName) const;
    QString fieldNameOf(int modelColumn) const;
    // The title of grid column i, ";" still in it.
    QString columnTitle(int gridColumn) const;
    // The title of a model column as the title row shows it.
    QString titleOfModelColumn(int modelColumn) const;
    void setColumnTitle(int gridColumn, const QString &title);
    bool setColumnTitleByField(const QString &fieldName, const QString &title);
    int columnWidth(int gridColumn) const;
    void setColumnWidthPx(int gridColumn, int width);
    bool isColumnVisible(int gridColumn) const;
    void setColumnVisible(int gridColumn, bool visible);
    // Index in the column set of the current cell's column; -1 without one.
    int SelectedIndex() const;
    // Makes grid column i current on the current row; false when it cannot be
    // selected (out of range, hidden, no model).
    bool setSelectedIndex(int gridColumn);
    QString selectedFieldName() const;
    // 1-based number of the current row and the number of rows.
    int RecNo() const;
    int RecordCount() const;
    // Layout file: the column set (fields, titles, alignment, widths,
    // visibility, order). false when the file cannot be written or read.
    bool saveColumnsToFile(const QString &path) const;
    bool loadColumnsFromFile(const QString &path);

    // ---- Pure helpers -------------------------------------------------------
    // "大分類;コードNo" -> "大分類\nコードNo"; split at the first ";" only.
    static QString splitTitle(const QString &title);
    // Every ";" removed (CSV header).
    static QString flatTitle(const QString &title);
    static bool isTotalsRow(const QAbstractItemModel *model, int row, bool lastRowIsTotals);
    static QString fieldNameOf(const QAbstractItemModel *model, int modelColumn);

signals:
    // A click on a column title.
    void TitleClick(int gridColumn, const QString &fieldName);
    // The selected column changed (Old_SelectedIndex follows it).
    void SelectedColumnChanged(int gridColumn);

protected:
    void updateGeometries() override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    friend class TMultiTitleHeader;
    friend class TMultiTitleDelegate;
    void rebuildDefaultColumns();
    void applyColumns();
    void syncFromHeader();
    void rebuildIndex();
    int defaultWidthOf(int modelColumn) const;
    void onModelColumnsChanged();
    void onSectionResized(int logical, int oldSize, int newSize);
    void onSectionMoved(int logical, int oldVisual, int newVisual);

    TMultiTitleHeader *m_header;
    TMultiTitleDelegate *m_delegate;

    int m_titleHeight = -1;
    bool m_titleHighlight = false;
    QColor m_enterColor;
    QColor m_titleActiveColor;
    QColor m_titleActiveColorTo;
    QColor m_titleBackColor;
    QColor m_titleBackColorTo;
    bool m_borderLine = false;
    int m_oldSelectedIndex = -1;
    int m_titleVertMargin = 4;
    int m_titleHorzMargin = 4;
    QColor m_titleActiveFontColor;
    QColor m_titleFontColor;
    QColor m_titleLineColor = QColor(0xC0, 0xC0, 0xC0);
    bool m_titleTopLine = false;
    QFont m_titleFont;
    int m_imeMode = 3;

    QColor m_gridColor, m_totalsColor, m_selectColor, m_selectBorderColor;
    bool m_alternateRows = true;
    bool m_wholeRow = true;
    bool m_lastRowTotals = false;
    QString m_totalsCaptionField;
    CellStyler m_styler;

    QList<TGridColumn> m_columns;
    bool m_ownColumns = false;
    bool m_applying = false;
    QHash<int, int> m_gridColOfModelCol;
    QList<int> m_modelColOfGridCol;
    QList<QMetaObject::Connection> m_modelConnections;
};
