// The options step's preview: the placement the chosen options give, drawn
// with a few pixels a cell, planned on a thread of its own while the user
// goes on choosing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QGroupBox>
#include <QImage>
#include <QTimer>

#include "document/placement_plan.h"
#include "widgets/ui_task.h"

class QLabel;

namespace tsx {

class KeptCellPictures;
class PreviewView;

/// UI thread only. Each request supersedes the ones before it: a plan that
/// is still being made for older options is asked to stop and, whenever it
/// ends, is dropped unseen; only the newest request's plan is shown.
class PlacementPreview : public QGroupBox {
    Q_OBJECT
public:
    /// kept must outlive the preview.
    PlacementPreview(const KeptCellPictures& kept, QWidget* parent = nullptr);
    ~PlacementPreview() override;

    /// Plans and shows the inputs shortly, in place of any asked before;
    /// inputs is called on this thread when the plan starts, so it takes
    /// them as they stand then.
    void request(std::function<PlacementInputs()> inputs);
    /// Forgets what was asked and shown (the inputs no longer hold): a plan
    /// still being made is stopped and dropped. The pictures drawn so far
    /// are made again on the next request, from the pictures kept then.
    void reset();
    /// The plan shown, when it is the newest request's; null otherwise.
    PlacementPlan* shownPlan();
    /// A request not yet shown (still settling or being planned).
    bool pending() const { return m_askedNumber != m_shownNumber; }
    /// The image shown (tests, screenshots).
    QImage image() const;

signals:
    /// The newest request's plan is on screen.
    void planShown();

private:
    void startNext();
    void onPlanned(uint64_t number, std::shared_ptr<PlacementPlan> plan, const QImage& image);
    void onRedrawn(uint64_t number, const QImage& image);
    void onEnded(UiTask::End end, const QString& error);
    void setNote(const QString& text);

    const KeptCellPictures& m_kept;
    PreviewView* m_view = nullptr;
    QLabel* m_note = nullptr;
    QTimer m_settle;
    std::unique_ptr<UiTask> m_task;
    std::function<PlacementInputs()> m_asked;  // not yet started
    uint64_t m_askedNumber = 0;
    uint64_t m_runningNumber = 0;
    uint64_t m_shownNumber = 0;
    std::shared_ptr<PlacementPlan> m_plan;
    // used by one plan's thread at a time, kept between plans
    std::shared_ptr<TakenDetail> m_detail;
    std::shared_ptr<PreviewPictures> m_pictures;
};

}  // namespace tsx
