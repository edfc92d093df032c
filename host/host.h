// The reference host: what the browser's main program gives the components,
// enough of it to drive them for real from cvhost and from the tests.
#pragma once

#include "interfaces/ihost.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One call of Host_ApplyPrefs or Host_CommitPrefs as a test double saw it.
struct HostPrefsCall {
    CVPrefs *newPrefs;
    CVPrefs *oldPrefs;  // Host_ApplyPrefs only
    ULONG flags;        // Host_CommitPrefs only
    bool ownsLock;      // the caller held the preferences semaphore exclusively
};

// While on, Host_ApplyPrefs and Host_CommitPrefs only record their calls and
// return the results set here.
struct HostPrefsDoubles {
    bool on = false;
    LONG applyResult = 1;
    LONG commitResult = 1;
    std::vector<HostPrefsCall> applies, commits;
};

// One action of the person in a dialog the host runs (HostDialogClass):
// given the window and the buttons MUIM_CVDialog_Run named.
using HostDialogAction = std::function<void(Object *window, Object *confirm, Object *cancel)>;

struct HostPrivate {
    std::map<ULONG, IPTR> Options;
    Library *Self = nullptr;
    std::shared_ptr<void> ImageState;  // image memory, pens and codec use (host/image.h)
    std::shared_ptr<void> NetState;    // name cache, keep-alive pool, TLS settings (host/net.h)
    HostPrefsDoubles PrefsDoubles;
    std::vector<std::string> PrefsProblems;  // what reading the preferences file reported
    bool NoTLS = false;  // Host_ObtainTLS answers NULL
    MUI_CustomClass *ApplicationClass = nullptr;  // CVApplication
    std::deque<HostDialogAction> DialogActions;   // what the person does in dialogs to come
};

// Makes the host library base with its IHost, the default preferences and
// the preferences semaphore. NULL when memory runs out.
CVHostBase *HostCreate();
void HostDestroy(CVHostBase *host);

// Hangs a task context on the calling task (and returns it); the task can
// then call components. Detach before the thread ends.
CVTaskContext *HostAttachTask(CVHostBase *host);
void HostDetachTask();

// Numbered host options (Host_GetOption); unset options read 0.
void HostSetOption(CVHostBase *host, ULONG number, IPTR value);

// The host's own interface for code of the host (the components get theirs
// through GetInterface).
IHost *HostInterface(CVHostBase *host);

// The preferences file: CV_PREFS, else $XDG_CONFIG_HOME/corvane/prefs.txt,
// else ~/.config/corvane/prefs.txt ("" when there is no home).
std::string HostPrefsPath();
// Writes the record as a new file renamed over the old one once complete;
// false (why set) on any failure, the old file left as it was.
bool HostSavePrefs(const CVPrefs *prefs, const std::string &path, std::string *why);
// The defaults with what the file says over them. A line that cannot be
// read is added to problems with its number and leaves its field at the
// default; a missing file gives the defaults. NULL when memory runs out.
CVPrefs *HostLoadPrefs(const std::string &path, std::vector<std::string> *problems);

// Host_FileRequest takes its answer from the platform's scripted answers
// (intuition/answers.h): the answer's lines are the chosen paths (the first
// alone for a requester of one file); a cancel, an empty answer or none
// queued cancels.
std::vector<std::string> HostFileAnswerPaths(const std::string &answer);
// From now on Host_ObtainTLS answers NULL (as a host without a TLS library)
// or, with false, the host's TLS interface again.
void HostSetTLSMissing(CVHostBase *host, bool missing);
// A text for a DOS error code: never NULL and never holding a '%'.
CONST_STRPTR HostDosErrorText(LONG code);

// Catalog texts by number; an unknown number gives a text that names it.
CONST_STRPTR HostCatalogText(LONG number);
// A text made of before, the number and after, that lasts as long as the
// process (for texts handed out by pointer).
CONST_STRPTR HostNumberedText(const char *before, LONG number, const char *after);
// For tests: from now on that number has no text (NULL); 0 gives it back.
void HostCatalogSetMissing(LONG number);
// For tests: from now on that number gives text (kept by the caller); NULL
// gives the catalog's own back.
void HostCatalogSetText(LONG number, CONST_STRPTR text);
// What the host shows for a ProtoError code left by a handler.
std::string HostProtoErrorText(LONG code);
