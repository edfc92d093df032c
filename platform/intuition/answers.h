// Scripted answers: the one queue from which every requester of the process
// (file, drawer and font requests, message requesters) takes what a user
// would have chosen, in order. Tests push answers and read back the record
// of each request; cvhost pushes its --answer texts and lets message
// requesters read standard input when no answer is left.
#pragma once

#include "exec/exec.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// A queued answer: a path, a font such as "Times/13", a gadget's number or
// text; nullopt is a cancel.
using ScriptedAnswer = std::optional<std::string>;
void ScriptedAnswerPush(const ScriptedAnswer &answer);
void ScriptedAnswerPushCancel();
// The next answer, false when none is queued.
bool ScriptedAnswerPop(ScriptedAnswer *answer);
size_t ScriptedAnswersLeft();
void ScriptedAnswersClear();  // the queue and the records

// A stream a person answers message requesters on, with the prompt written
// to out (NULL: none, the default, and requesters with nothing queued are
// faults).
void ScriptedAnswersSetConsole(FILE *in, FILE *out);
FILE *ScriptedAnswersConsoleIn();
FILE *ScriptedAnswersConsoleOut();

// What each request showed and how it was answered.
struct ScriptedRequest {
    std::string kind;     // "request", "file", "drawer", "font", "pen"
    std::string title;
    std::string body;     // a message requester's formatted text
    std::string gadgets;  // a message requester's gadget texts, "A|B|C"
    std::string pattern;  // the pattern shown, "" when none
    std::string initial;  // the initial path or font
    ScriptedAnswer answer;
    bool answered;  // false: nothing was queued (the request was cancelled)
};
void ScriptedRequestRecord(const ScriptedRequest &request);
std::vector<ScriptedRequest> ScriptedRequests();
// Requests that found no answer: a test that sees one failed to script it.
size_t ScriptedRequestsUnanswered();

// The common path of a requester: records the request, takes the next queued
// answer into it and returns it; with nothing queued it says so loudly on
// standard error, counts the request as unanswered and answers cancel.
ScriptedAnswer ScriptedAnswerFor(ScriptedRequest request);
