// Scripted answers for the requesters of the stand-in platform.
#include "intuition/answers.h"

#include <deque>

namespace {

// Holds everything the functions below share for the whole process: answers leave the queue in the
// order they were pushed, while records only grow until cleared.
struct AnswerState {
    std::deque<ScriptedAnswer> queue;
    std::vector<ScriptedRequest> records;
    size_t unanswered = 0;
    FILE *in = nullptr;
    FILE *out = nullptr;
};

AnswerState &State()
{
    // Built on the first call, so even a push from another file's static initialiser finds it
    // constructed.
    static AnswerState s;
    return s;
}

}  // namespace

void ScriptedAnswerPush(const ScriptedAnswer &answer) { State().queue.push_back(answer); }
void ScriptedAnswerPushCancel() { State().queue.push_back(std::nullopt); }

bool ScriptedAnswerPop(ScriptedAnswer *answer)
{
    AnswerState &s = State();
    // An empty queue leaves *answer untouched; a queued cancel returns true with nullopt, so only
    // the result tells them apart.
    if (s.queue.empty())
        return false;
    *answer = s.queue.front();
    s.queue.pop_front();
    return true;
}

size_t ScriptedAnswersLeft() { return State().queue.size(); }

void ScriptedAnswersClear()
{
    // The console streams stay set.
    AnswerState &s = State();
    s.queue.clear();
    s.records.clear();
    s.unanswered = 0;
}

void ScriptedAnswersSetConsole(FILE *in, FILE *out)
{
    State().in = in;
    State().out = out;
}
FILE *ScriptedAnswersConsoleIn() { return State().in; }
FILE *ScriptedAnswersConsoleOut() { return State().out; }

void ScriptedRequestRecord(const ScriptedRequest &request)
{
    State().records.push_back(request);
    if (!request.answered)
        ++State().unanswered;
}

// Returns a copy, which later requests or a clear do not change.
std::vector<ScriptedRequest> ScriptedRequests() { return State().records; }
size_t ScriptedRequestsUnanswered() { return State().unanswered; }

ScriptedAnswer ScriptedAnswerFor(ScriptedRequest request)
{
    request.answered = ScriptedAnswerPop(&request.answer);
    if (!request.answered) {
        std::fprintf(stderr, "*** no scripted answer for the %s request \"%s\"; cancelled\n", request.kind.c_str(),
                     request.title.c_str());
        // The pop wrote nothing, so an answer preset by the caller would otherwise be returned as
        // the choice.
        request.answer = std::nullopt;
    }
    ScriptedRequestRecord(request);
    return request.answer;
}
