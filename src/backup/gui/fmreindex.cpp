/*
 * Collects a system and a period from two combo boxes, hands them to a Reindex object and moves
 * the focus to the field named in the result. That object reports progress through signals, which
 * the dialog turns into the title, text and visibility of a wait window. The wait window exists
 * only from a real show to a real hide, so its handlers test the pointer first.
 */
#include "backup/gui/fmreindex.h"
#include "ui_fmreindex.h"

#include "backup/reindex.h"
#include "base/centraldm.h"
#include "widgets/waitfm.h"
#include "backup/gui/systemperiodcombos.h"

#include <QShowEvent>

TFmReindex::TFmReindex(QWidget *parent, Messenger &messenger, const Clock &clock,
                       ProcessRunner &)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFmReindex>())
    , m_logic(std::make_unique<Reindex>(CentralDm->connectionParams(), clock, messenger))
{
    ui->setupUi(this);
    addActions({ui->Select, ui->Exit});
    ui->SelectBitBtn->setDefaultAction(ui->Select);
    ui->ExitBitBtn->setDefaultAction(ui->Exit);
    m_combos = new SystemPeriodCombos(ui->SystemCB, ui->CycleCB, CentralDm->CentralAdoConnection(),
                                      messenger, this);
    connect(ui->Select, &QAction::triggered, this, &TFmReindex::select);
    connect(ui->Exit, &QAction::triggered, this, &QDialog::reject);

    Reindex *logic = m_logic.get();
    connect(logic, &Reindex::waitCaptionChanged, this, [this](const QString &caption) {
        if (m_wait)
            m_wait->setWindowTitle(caption);
    });
    connect(logic, &Reindex::waitLabelChanged, this, [this](const QString &label) {
        if (!m_wait)
            return;
        m_wait->setInfo(label);
        // repaint() draws at once instead of queuing a paint event; a hidden window needs no
        // drawing.
        if (m_wait->isVisible())
            m_wait->repaint();
    });
    // Each step runs off this thread: the window paints and takes no input meanwhile.
    connect(logic, &Reindex::busy, this, [this](bool running) { setEnabled(!running); });
    connect(logic, &Reindex::waitShown, this, [this] {
        if (m_wait)
            m_wait->showAndPaint();
    });
    connect(logic, &Reindex::waitHidden, this, [this] {
        if (m_wait)
            m_wait->hide();
    });
}

TFmReindex::~TFmReindex() = default;

void TFmReindex::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimized window is
    // restored. Without this return they would reload the combos and replace the wait window.
    if (event->spontaneous())
        return;
    m_wait = std::make_unique<TWaitFm>(this);
    m_combos->load(BackupCatalog::Systems::WithPeriods, std::nullopt);
    ui->SystemCB->setFocus();
}

void TFmReindex::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        m_wait.reset();
}

void TFmReindex::select()
{
    Reindex::Choice choice;
    choice.system = m_combos->system();
    choice.period = m_combos->period();
    const Reindex::Result result = m_logic->run(choice);
    // Any focus value other than System or Period leaves the focus where it is.
    if (result.focus == Reindex::Focus::System)
        ui->SystemCB->setFocus();
    else if (result.focus == Reindex::Focus::Period)
        ui->CycleCB->setFocus();
}
