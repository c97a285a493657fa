/*
 * Applies stored edit steps in either direction and keeps the done and undone stacks within a byte
 * budget. push records a step that has already been applied and discards the undone steps. undo
 * and redo apply a step through applyEditStep, then move it to the other stack. trim recounts
 * every kept step and drops the oldest done steps while over budget.
 */
#include "document/edit_history.h"

#include <algorithm>

namespace tsx {

namespace {
// undoName and redoName return a reference, so the empty name needs static lifetime.
const std::string kNoName;
}

size_t EditStep::bytes() const
{
    size_t total = sizeof(EditStep) + cells.size() * sizeof(CellChange) + signaturesBefore.size() +
                   signaturesAfter.size();
    for (const std::vector<TDIB>* side : { &pixelsBefore, &pixelsAfter })
        for (const TDIB& dib : *side)
            total += dib.Size();
    return total;
}

void applyEditStep(MosaicJob& job, CellMarks& marks, const EditStep& step, bool forward)
{
    const std::vector<TDIB>& pixels = forward ? step.pixelsAfter : step.pixelsBefore;
    // k is bounded by both sizes, so cells beyond the pixel list get their record changed but not
    // their pixels.
    for (size_t k = 0; k < step.cells.size() && k < pixels.size(); ++k)
        putCellPixels(job, step.cells[k].cell, pixels[k]);
    const size_t cols = size_t(std::max(job.settings.cols, 0));
    for (const CellChange& change : step.cells) {
        job.placementGrid.at(change.cell.col, change.cell.row) = forward ? change.after : change.before;
        const size_t at = size_t(change.cell.row) * cols + size_t(change.cell.col);
        // Flips are written only where the row-major index falls inside cellFlips.
        if (at < job.cellFlips.size())
            job.cellFlips[at] = forward ? change.flipsAfter : change.flipsBefore;
    }
    // Signatures and marks are replaced whole, not cell by cell.
    job.workingSignatures = forward ? step.signaturesAfter : step.signaturesBefore;
    marks = forward ? step.marksAfter : step.marksBefore;
}

void EditHistory::push(EditStep step)
{
    m_undone.clear();
    // The total is recounted from every done step rather than trusted, then trim recounts it again
    // with the undone steps included.
    m_bytes = 0;
    for (const EditStep& s : m_done)
        m_bytes += s.bytes();
    m_bytes += step.bytes();
    m_done.push_back(std::move(step));
    trim();
}

const std::string& EditHistory::undoName() const { return m_done.empty() ? kNoName : m_done.back().name; }

const std::string& EditHistory::redoName() const { return m_undone.empty() ? kNoName : m_undone.back().name; }

bool EditHistory::undo(MosaicJob& job, CellMarks& marks)
{
    if (m_done.empty())
        return false;
    applyEditStep(job, marks, m_done.back(), false);
    // The step is moved before pop_back, since pop_back would destroy it.
    m_undone.push_back(std::move(m_done.back()));
    m_done.pop_back();
    return true;
}

bool EditHistory::redo(MosaicJob& job, CellMarks& marks)
{
    if (m_undone.empty())
        return false;
    applyEditStep(job, marks, m_undone.back(), true);
    m_done.push_back(std::move(m_undone.back()));
    m_undone.pop_back();
    // undo only moves a step between stacks, but redo may leave the done stack over budget, so it
    // trims.
    trim();
    return true;
}

void EditHistory::clear()
{
    m_done.clear();
    m_undone.clear();
    m_bytes = 0;
}

void EditHistory::trim()
{
    m_bytes = 0;
    for (const EditStep& s : m_done)
        m_bytes += s.bytes();
    for (const EditStep& s : m_undone)
        m_bytes += s.bytes();
    // Only done steps are dropped, oldest first. The size check keeps the newest step even when it
    // alone exceeds the budget.
    while (m_done.size() > 1 && m_bytes > m_budget) {
        m_bytes -= m_done.front().bytes();
        m_done.pop_front();
    }
}

}  // namespace tsx
