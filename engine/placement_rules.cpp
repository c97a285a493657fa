/*
 * Turns a job's settings into the placement rules and sets up the per-picture bar arrays that the
 * repetition limit and exclusions feed to the distance scans. The job overload builds on the
 * settings overload and adds the job's placement order and copy distance.
 */
#include "engine/placement_rules.h"

namespace tsx {

PlacementRules PlacementRules::of(const MosaicSettings& s)
{
    PlacementRules rules;
    rules.useAll = s.useAll;
    rules.limitRepeat = s.limitRepeat;
    rules.maxRepeat = s.maxRepeat;
    rules.noClose = s.noClose;
    // A randomize level of 4 gives 3 draws; levels 1 and 2 give 0 and 1, which both take the
    // nearest.
    rules.draws = s.randomLevel > 1 ? s.randomLevel - 1 : 0;
    return rules;
}

PlacementRules PlacementRules::of(const MosaicJob& job)
{
    PlacementRules rules = of(job.settings);
    rules.together = job.placementOrder == PlacementOrder::Together;
    rules.minDistance = job.minCopyDistance;
    return rules;
}

PictureUse::PictureUse(const PlacementRules& rules, std::vector<int64_t> uses, const std::vector<uint8_t>& excluded)
    : m_limitRepeat(rules.limitRepeat), m_maxRepeat(rules.maxRepeat), m_uses(std::move(uses))
{
    const size_t n = m_uses.size();
    const size_t padded = (n + kPictureGroup - 1) / kPictureGroup * kPictureGroup;
    // the padding names no picture, so every round bars it
    m_excluded.assign(padded, kBarred);
    m_limitBars.assign(padded, kBarred);
    for (size_t i = 0; i < n; ++i) {
        // An excluded list shorter than the pictures leaves the rest allowed; m_excluded[i] is set
        // first because barFor reads it.
        m_excluded[i] = i < excluded.size() && excluded[i] ? kBarred : int16_t(0);
        m_limitBars[i] = barFor(int(i));
    }
}

std::vector<int64_t> useCountsOf(const std::vector<uint8_t>& signatures, int count)
{
    // A negative count yields an empty vector rather than a huge size.
    std::vector<int64_t> uses(size_t(std::max(count, 0)));
    for (size_t i = 0; i < uses.size(); ++i)
        uses[i] = signatureAt(signatures, i).useCount;
    return uses;
}

}  // namespace tsx
