/*
 * Runs the numbered timers of one owner and passes each timer's id to a single handler. Every set
 * joins a global list in creation order. In real mode each id owns a QTimer. In manual mode it
 * owns only a due tick, and AdvanceManual fires the earliest due timer across all sets, one at a
 * time, until the target time.
 */
#include "common/ui/TimerSet.h"

#include <QTimer>
#include <algorithm>
#include <vector>

#include "platform/Clock.h"

namespace {

qv::ManualClock* g_manualClock = nullptr;
std::vector<CTimerSet*>& AllSets()
{
    static std::vector<CTimerSet*> sets;
    return sets;
}

}  // namespace

CTimerSet::CTimerSet(Handler handler, QObject* parent) : QObject(parent), m_handler(std::move(handler))
{
    AllSets().push_back(this);
}

CTimerSet::~CTimerSet()
{
    auto& sets = AllSets();
    sets.erase(std::remove(sets.begin(), sets.end(), this), sets.end());
}

void CTimerSet::Set(int id, std::uint32_t ms)
{
    Kill(id);
    Entry& e = m_entries[id];
    // A floor of 1 ms matters in manual mode, where a 0 period would reschedule at the same tick
    // and AdvanceManual would never finish.
    e.period = std::max<std::uint32_t>(ms, 1);
    if (g_manualClock) {
        e.due = g_manualClock->TickMs() + e.period;
        return;
    }
    e.timer = new QTimer(this);
    e.timer->setTimerType(Qt::PreciseTimer);
    connect(e.timer, &QTimer::timeout, this, [this, id] { Fire(id); });
    e.timer->start(static_cast<int>(e.period));
}

void CTimerSet::Kill(int id)
{
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    if (it->second.timer) {
        it->second.timer->stop();
        // deleteLater, because Kill may run inside that timer's own timeout handler.
        it->second.timer->deleteLater();
    }
    m_entries.erase(it);
}

bool CTimerSet::IsRunning(int id) const
{
    return m_entries.count(id) != 0;
}

void CTimerSet::Fire(int id)
{
    // A queued timeout that arrives after Kill finds no entry and is dropped.
    if (m_entries.count(id) && m_handler)
        m_handler(id);
}

void CTimerSet::UseManualClock(qv::ManualClock* clock)
{
    g_manualClock = clock;
    for (CTimerSet* set : AllSets()) {
        // The ids and periods are copied first, because Set erases and re-inserts entries while
        // the map is being walked. Every timer restarts its full period from now, in the new mode.
        std::vector<std::pair<int, std::uint32_t>> running;
        for (auto& [id, e] : set->m_entries)
            running.emplace_back(id, e.period);
        for (auto& [id, period] : running)
            set->Set(id, period);
    }
}

void CTimerSet::AdvanceManual(std::uint32_t ms)
{
    if (!g_manualClock)
        return;
    const std::uint32_t end = g_manualClock->TickMs() + ms;
    for (;;) {
        // The earliest due timer at or before the end, sets in creation order on ties.
        CTimerSet* bestSet = nullptr;
        int bestId = 0;
        std::uint32_t bestDue = 0;
        for (CTimerSet* set : AllSets()) {
            for (auto& [id, e] : set->m_entries) {
                // TickDiff compares ticks so the 32-bit counter can wrap; timers due after the end
                // are skipped.
                if (qv::TickDiff(end, e.due) < 0)
                    continue;
                if (!bestSet || qv::TickDiff(e.due, bestDue) < 0) {
                    bestSet = set;
                    bestId = id;
                    bestDue = e.due;
                }
            }
        }
        if (!bestSet)
            break;
        g_manualClock->SetTick(bestDue);
        Entry& e = bestSet->m_entries[bestId];
        // The next due time is set before the handler runs, so a Set or Kill inside the handler
        // wins.
        e.due = bestDue + e.period;
        bestSet->Fire(bestId);  // may kill timers or delete the set; the scan starts over
    }
    // The clock finishes exactly at the end, even if the last timer fired earlier.
    g_manualClock->SetTick(end);
}
