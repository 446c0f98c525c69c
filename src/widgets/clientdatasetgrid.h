#pragma once

#include "base/gridlayoutfile.h"
#include "base/multisortproxymodel.h"

#include <QColor>
#include <QCursor>
#include <QHeaderView>
#include <QSet>
#include <QTableView>

class TClientDataSetGrid;

// The title row of the sortable grid: draws the sort arrow of each sorted
// column and, when several columns are sorted, the column's place in the order.
class TGridTitleHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit TGridTitleHeader(TClientDataSetGrid *grid);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

private:
    TClientDataSetGrid *m_grid;
};

// A grid whose rows are re-ordered by clicks on the column titles, over the
// rows already loaded: a plain click sorts by that column alone and a second
// click reverses it; a click with Shift adds the column to the order or
// reverses it there. The sort runs in a proxy (TMultiSortProxyModel):
// model() is that proxy, sourceModel() the model given to setModel().
// The column layout can be kept in a file (ConfigFile), and a column chooser
// shows or hides columns. The mouse wheel scrolls the rows in view as in any
// list; it never moves the current row.
class TClientDataSetGrid : public QTableView
{
    Q_OBJECT
    Q_PROPERTY(bool TitleSort READ TitleSort WRITE setTitleSort)
    Q_PROPERTY(QCursor CursorSort READ CursorSort WRITE setCursorSort)
    Q_PROPERTY(QColor ArrowSingle READ ArrowSingle WRITE setArrowSingle)
    Q_PROPERTY(QColor ColorIndexNo READ ColorIndexNo WRITE setColorIndexNo)
    Q_PROPERTY(QString ConfigFile READ ConfigFile WRITE setConfigFile)

public:
    explicit TClientDataSetGrid(QWidget *parent = nullptr);
    // Writes the column layout when ConfigFile is set.
    ~TClientDataSetGrid() override;

    // Shows `model` through the sort proxy; its order is the order of the
    // model until a title is clicked. A model that fetches lazily is
    // fetched to the end.
    void setModel(QAbstractItemModel *model) override;
    QAbstractItemModel *sourceModel() const;
    TMultiSortProxyModel *sortProxy() const { return m_proxy; }
    // The source row shown at a row of the grid, -1 for none.
    int sourceRow(int gridRow) const { return m_proxy->sourceRow(gridRow); }

    bool TitleSort() const { return m_titleSort; }
    // A new value clears the sort marks; the rows keep their order.
    void setTitleSort(bool on);
    QCursor CursorSort() const { return m_cursorSort; }
    void setCursorSort(const QCursor &cursor);
    QColor ArrowSingle() const { return m_arrowSingle; }
    void setArrowSingle(const QColor &color);
    QColor ColorIndexNo() const { return m_colorIndexNo; }
    void setColorIndexNo(const QColor &color);
    QString ConfigFile() const { return m_configFile; }
    // Loads the layout from the file when it exists (now, or when the model is set).
    void setConfigFile(const QString &path);

    // A column the grid computes rather than reads (calculated and
    // look-up fields): its title does not sort.
    void setColumnSortable(int column, bool sortable);
    bool isColumnSortable(int column) const { return !m_unsortable.contains(column); }

    // One mark per column: 0, +k for the k-th key ascending, -k descending.
    QList<int> sortMarks() const { return m_marks; }
    QList<SortKey> sortKeys() const { return m_proxy->sortKeys(); }

    // What a click on a column title does (the Shift state as at the press).
    void titleClick(int column, bool shift);

    // The column layout in the order shown.
    QList<GridColumnLayout> columnLayout() const;
    void applyColumnLayout(const QList<GridColumnLayout> &columns);
    bool saveColumnLayout(const QString &path, QString *error = nullptr) const;
    bool loadColumnLayout(const QString &path, QString *error = nullptr);

    // Opens the column chooser and applies its choice.
    virtual void ShowColumnChooser();

signals:
    // After every click on a title, sorted or not.
    void OnTitleClick(int column);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    friend class TGridTitleHeader;
    void drawSortingNotice(QPainter &painter);

    TMultiSortProxyModel *m_proxy;
    TGridTitleHeader *m_header;
    bool m_titleSort = true;
    QCursor m_cursorSort = Qt::PointingHandCursor;
    QColor m_arrowSingle = Qt::gray;
    QColor m_colorIndexNo = Qt::black;
    QString m_configFile;
    bool m_layoutPending = false;
    QList<int> m_marks;
    QSet<int> m_unsortable;
    bool m_shiftAtPress = false;
    int m_noticeColumn = -1;
};
