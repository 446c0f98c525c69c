// Every window the program can open (each one that has a screenshot) shows
// each button's whole text: the test paints every visible button, on every
// page of its window, into a device that records where the text lands, and
// fails when the text runs past the space the button gives it or is cut
// short with an ellipsis.
#include "shots.h"

#include "backup/gui/backupwindows.h"
#include "widgets/appfont.h"
#include "widgets/programstyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMap>
#include <QScopeGuard>
#include <QTreeView>
#include <QPaintEngine>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Where text was drawn, in device pixels, and the clip it was drawn under.
struct DrawnText
{
    QString text;
    QRectF extent;
    QRectF clip; // null when nothing clipped it
};

class TextRecordingEngine final : public QPaintEngine
{
public:
    TextRecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    QList<DrawnText> texts;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        const QPainter *pt = painter();
        const QTransform toDevice = pt->deviceTransform();
        const QFontMetricsF metrics(item.font());
        DrawnText drawn;
        drawn.text = item.text();
        // The pen's advance and the glyphs' ink, which may reach past it.
        const QRectF advance(p.x(), p.y() - metrics.ascent(), item.width(), metrics.height());
        const QRectF ink = metrics.boundingRect(item.text()).translated(p);
        drawn.extent = toDevice.mapRect(advance.united(ink));
        if (pt->hasClipping())
            drawn.clip = toDevice.mapRect(pt->clipBoundingRect());
        texts << drawn;
    }
};

// A device the size of one button, with the button's own resolution so that
// its fonts measure as they do on screen.
class TextRecordingDevice final : public QPaintDevice
{
public:
    explicit TextRecordingDevice(const QWidget *widget)
        : m_widget(widget)
    {
    }

    QPaintEngine *paintEngine() const override { return &m_engine; }
    QList<DrawnText> texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_widget->width();
        case PdmHeight:
            return m_widget->height();
        case PdmWidthMM:
            return m_widget->widthMM();
        case PdmHeightMM:
            return m_widget->heightMM();
        case PdmNumColors:
            return m_widget->colorCount();
        case PdmDepth:
            return m_widget->depth();
        case PdmDpiX:
            return m_widget->logicalDpiX();
        case PdmDpiY:
            return m_widget->logicalDpiY();
        case PdmPhysicalDpiX:
            return m_widget->physicalDpiX();
        case PdmPhysicalDpiY:
            return m_widget->physicalDpiY();
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    const QWidget *m_widget;
    mutable TextRecordingEngine m_engine;
};

QString plainText(const QAbstractButton *button)
{
    QString text = button->text();
    text.replace(u"&&"_s, u"\u0001"_s);
    text.remove(u'&');
    text.replace(u'\u0001', u'&');
    return text.trimmed();
}

// The space a button gives its text: a push button's contents as its style
// lays them out (inside the frame and margins); for a tool button, inside
// its frame; a check box or radio button, its whole width.
QRectF textSpace(const QAbstractButton *button)
{
    if (const auto *push = qobject_cast<const QPushButton *>(button)) {
        QStyleOptionButton option;
        option.initFrom(push);
        option.text = push->text();
        option.icon = push->icon();
        option.iconSize = push->iconSize();
        if (push->isFlat())
            option.features |= QStyleOptionButton::Flat;
        if (push->menu())
            option.features |= QStyleOptionButton::HasMenu;
        if (push->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        if (push->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
        if (push->isFlat() || !push->styleSheet().isEmpty())
            return push->rect();
        return push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
    }
    QRectF space = button->rect();
    if (qobject_cast<const QToolButton *>(button) && button->styleSheet().isEmpty())
        space.adjust(1, 0, -1, 0);
    return space;
}

// A tool button that shows only its icon has no text to show.
bool showsText(const QAbstractButton *button)
{
    const auto *tool = qobject_cast<const QToolButton *>(button);
    if (!tool || tool->icon().isNull())
        return true;
    Qt::ToolButtonStyle style = tool->toolButtonStyle();
    if (style == Qt::ToolButtonFollowStyle)
        style = Qt::ToolButtonStyle(tool->style()->styleHint(QStyle::SH_ToolButtonStyle, nullptr, tool));
    return style != Qt::ToolButtonIconOnly;
}

// Empty when the whole text shows; otherwise what is wrong.
QString checkButton(QAbstractButton *button)
{
    const QString text = plainText(button);
    if (text.isEmpty() || !showsText(button))
        return {};
    TextRecordingDevice device(button);
    {
        // The painter reads right to left as the button's own would: the
        // style's alignments depend on it.
        QPainter painter(&device);
        painter.setLayoutDirection(button->layoutDirection());
        button->render(&painter, QPoint(), QRegion(), QWidget::RenderFlags());
    }
    const QList<DrawnText> drawn = device.texts();
    if (drawn.isEmpty())
        return u"its text \"%1\" is not drawn at all"_s.arg(text);

    constexpr qreal tolerance = 0.5; // glyph positions are fractional
    // A framed button's first pixel inside the contents is still covered by
    // the frame's light edge: a text that touches it looks cut.
    const auto *push = qobject_cast<QPushButton *>(button);
    const bool framed = button->styleSheet().isEmpty() && ((push && !push->isFlat()) || qobject_cast<QToolButton *>(button));
    const qreal air = framed ? 1.0 : 0.0;
    QRectF extent;
    QRectF visible = textSpace(button);
    QString shown;
    for (const DrawnText &d : drawn) {
        extent = extent.united(d.extent);
        if (!d.clip.isNull())
            visible = visible.intersected(d.clip);
        shown += d.text;
    }
    if (shown.contains(u'\u2026') && !text.contains(u'\u2026'))
        return u"its text \"%1\" is cut short to \"%2\""_s.arg(text, shown);
    visible.adjust(air, 0, -air, 0);
    if (extent.left() < visible.left() - tolerance || extent.right() > visible.right() + tolerance)
        return u"its text \"%1\" needs x %2..%3 but is shown in x %4..%5 of a button %6 wide"_s.arg(text)
            .arg(extent.left(), 0, 'f', 1)
            .arg(extent.right(), 0, 'f', 1)
            .arg(visible.left(), 0, 'f', 1)
            .arg(visible.right(), 0, 'f', 1)
            .arg(button->width());
    return {};
}

// Every visible button of the window as it is now.
void checkButtons(QWidget *window, const QString &where, QStringList &problems)
{
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (!button->isVisibleTo(window) || button->width() <= 0)
            continue;
        const QString problem = checkButton(button);
        if (problem.isEmpty())
            continue;
        const QString name = button->objectName().isEmpty() ? QString::fromLatin1(button->metaObject()->className())
                                                             : button->objectName();
        const QString line = where + u": "_s + name + u": "_s + problem;
        if (!problems.contains(line))
            problems << line;
    }
}

// The buttons of every page: each tab and stacked page in turn.
void checkEveryPage(QWidget *window, const QString &where, QStringList &problems)
{
    checkButtons(window, where, problems);
    const QList<QStackedWidget *> stacks = window->findChildren<QStackedWidget *>();
    for (QStackedWidget *stack : stacks) {
        const int current = stack->currentIndex();
        for (int i = 0; i < stack->count(); ++i) {
            if (i == current)
                continue;
            stack->setCurrentIndex(i);
            QCoreApplication::processEvents();
            checkButtons(window, where + u" page "_s + QString::number(i), problems);
        }
        stack->setCurrentIndex(current);
    }
}

} // namespace

class TestWindowTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void recorderSeesAClippedButton();
    void everyButtonShowsItsWholeText_data();
    void everyButtonShowsItsWholeText();
    void fileDialogPathsReadLeftToRight_data();
    void fileDialogPathsReadLeftToRight();
    void fileDialogColumnsSpeakPersian();
};

void TestWindowTexts::initTestCase()
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
    ApplyProgramFont(*qApp);
    ApplyProgramStyle(*qApp);
    QVERIFY(!ShotTable().isEmpty());
}

// The check itself: a button narrower than its text, and the icon button of
// a right-to-left window under the platform style alone, are caught; the
// same button under the program's style is not.
void TestWindowTexts::recorderSeesAClippedButton()
{
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    auto *narrow = new QPushButton(u"انصراف از همه تغييرات"_s, &window);
    narrow->setGeometry(0, 0, 40, 30);
    auto *withIcon = new QPushButton(u"انصراف"_s, &window);
    withIcon->setIcon(window.style()->standardIcon(QStyle::SP_DialogCancelButton));
    withIcon->setGeometry(0, 40, withIcon->sizeHint().width(), withIcon->sizeHint().height());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QVERIFY(!checkButton(narrow).isEmpty());
    QVERIFY2(checkButton(withIcon).isEmpty(), qPrintable(checkButton(withIcon)));

    const QString platformStyle = qobject_cast<QProxyStyle *>(QApplication::style())->baseStyle()->name();
    std::unique_ptr<QStyle> plain(QStyleFactory::create(platformStyle));
    QVERIFY(plain);
    withIcon->setStyle(plain.get());
    withIcon->resize(withIcon->sizeHint());
    QVERIFY2(!checkButton(withIcon).isEmpty(), "the platform style's icon button is expected to cut its text");
    withIcon->setStyle(nullptr);
}

void TestWindowTexts::everyButtonShowsItsWholeText_data()
{
    QTest::addColumn<int>("index");
    const QList<Shot> &shots = ShotTable();
    for (int i = 0; i < shots.size(); ++i)
        QTest::newRow(qPrintable(shots[i].name)) << i;
}

void TestWindowTexts::everyButtonShowsItsWholeText()
{
    QFETCH(int, index);
    const Shot &shot = ShotTable().at(index);
    std::unique_ptr<QWidget> window = shot.make();
    QVERIFY2(window, qPrintable(shot.name + u": the window could not be made (see the output above)"_s));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    if (shot.shown)
        shot.shown(window.get());
    QCoreApplication::processEvents();

    QStringList problems;
    checkEveryPage(window.get(), shot.name, problems);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

void TestWindowTexts::fileDialogPathsReadLeftToRight_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain") << u"backups"_s;
    QTest::newRow("persian name") << u"پشتيبان 1403"_s;
}

namespace {

// The text a widget paints, line by line from the top, each line's runs
// taken from left to right, as a widget's painter on screen would lay it out
// (in the application's direction).
QStringList linesAsShown(QWidget *widget)
{
    TextRecordingDevice device(widget);
    {
        QPainter painter(&device);
        painter.setLayoutDirection(QGuiApplication::layoutDirection());
        widget->render(&painter, QPoint(), QRegion(), QWidget::RenderFlags());
    }
    QMap<int, QList<DrawnText>> lines;
    for (const DrawnText &d : device.texts())
        lines[qRound(d.extent.top())] << d;
    QStringList shown;
    for (QList<DrawnText> &runs : lines) {
        std::sort(runs.begin(), runs.end(),
                  [](const DrawnText &a, const DrawnText &b) { return a.extent.left() < b.extent.left(); });
        QString line;
        for (const DrawnText &d : std::as_const(runs))
            line += d.text;
        shown << line;
    }
    return shown;
}

} // namespace

// The "look in" box of the open-file dialog and the list it drops down show
// the folder as written: the runs of text, taken from left to right, spell
// the path. (A right-to-left run, the Persian name, is one run in its own
// order, so only the part before it is compared.)
void TestWindowTexts::fileDialogPathsReadLeftToRight()
{
    QFETCH(QString, folder);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString path = root.filePath(folder);
    QVERIFY(QDir().mkpath(path));
    const std::unique_ptr<QFileDialog> dialog = BackupWindows::backupFileDialog(nullptr, path + u"/C_Acc03_1.dat"_s);
    dialog->resize(1200, 460);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    auto *lookIn = dialog->findChild<QComboBox *>(u"lookInCombo"_s);
    QVERIFY(lookIn);
    QCOMPARE(lookIn->currentText(), path);
    const QString start = root.path() + u'/';

    const QStringList box = linesAsShown(lookIn);
    QVERIFY(!box.isEmpty());
    QCOMPARE(box.first().left(start.size()), start);

    lookIn->showPopup();
    const auto hide = qScopeGuard([lookIn] { lookIn->hidePopup(); });
    QVERIFY(QTest::qWaitForWindowExposed(lookIn->view()->window()));
    const QStringList list = linesAsShown(lookIn->view()->viewport());
    QVERIFY(!list.isEmpty());
    QCOMPARE(list.first().left(start.size()), start);
}

// The details view of the open-file dialog: the kind in Persian, the size and
// the time isolated left to right, the time as digits.
void TestWindowTexts::fileDialogColumnsSpeakPersian()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(QDir(root.path()).mkdir(u"ZoltaBackupDef"_s));
    QFile backup(root.filePath(u"C_Acc03_1.dat"_s));
    QVERIFY(backup.open(QIODevice::WriteOnly));
    QVERIFY(backup.resize(2048));
    backup.close();
    const std::unique_ptr<QFileDialog> dialog = BackupWindows::backupFileDialog(nullptr, backup.fileName());
    dialog->setViewMode(QFileDialog::Detail);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    auto *details = dialog->findChild<QTreeView *>(u"treeView"_s);
    QVERIFY(details);
    QAbstractItemModel *model = details->model();
    // The dialog reaches its folder, and the model the files' details, on
    // threads of their own: a busy machine shows the steps between.
    QHash<QString, QStringList> rows;
    const auto listed = [&] {
        rows.clear();
        const QModelIndex top = details->rootIndex();
        for (int r = 0; r < model->rowCount(top); ++r) {
            QStringList cells;
            for (int c = 1; c < 4; ++c)
                cells << model->index(r, c, top).data().toString();
            rows.insert(model->index(r, 0, top).data().toString(), cells);
        }
        return rows;
    };
    QTRY_VERIFY_WITH_TIMEOUT(listed().size() == 2 && !rows.value(u"C_Acc03_1.dat"_s).contains(QString())
                                 && !rows.value(u"ZoltaBackupDef"_s).value(1).isEmpty(),
                             30000);
    const QString stamp = QFileInfo(backup.fileName()).lastModified().toString(u"yyyy/MM/dd HH:mm:ss"_s);
    const QStringList file = rows.value(u"C_Acc03_1.dat"_s);
    QCOMPARE(file.size(), 3);
    QVERIFY2(file.at(0).startsWith(QChar(0x2066)) && file.at(0).endsWith(QChar(0x2069)), qPrintable(file.at(0)));
    QCOMPARE(file.at(1), u"فايل \u2066DAT\u2069"_s);
    QCOMPARE(file.at(2), QChar(0x2066) + stamp + QChar(0x2069));
    QCOMPARE(rows.value(u"ZoltaBackupDef"_s).value(1), u"پوشه"_s);
}

QTEST_MAIN(TestWindowTexts)
#include "tst_windowtexts.moc"
