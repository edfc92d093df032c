// The commands of cvhost, one source each.
#pragma once

#include "host/host.h"

#include <cstdio>
#include <string>
#include <vector>

// Each takes the arguments after its name and returns the exit status.
int FetchCommand(CVHostBase *host, int argc, char **argv);
int DecodeCommand(CVHostBase *host, int argc, char **argv);
int MailCommand(CVHostBase *host, int argc, char **argv);
int ShowCommand(CVHostBase *host, int argc, char **argv);
int ClipCommand(CVHostBase *host, int argc, char **argv);
// show widgets: the toolkit's value gadgets in one window, as a PNG.
int ShowWidgets(CVHostBase *host, const std::string &out);
// The open window's pixels as a PNG; false (with a message) when it cannot be written.
bool WriteWindowPng(Object *window, const std::string &out);
int MatchCommand(CVHostBase *host, int argc, char **argv);
// cvhost show fonts: the listed fonts in their styles, into a PNG.
int ShowFonts(const std::string &out);
int PrefsCommand(CVHostBase *host, int argc, char **argv);
// The preferences window: show prefs (a PNG per page-tree row into a
// directory), show sliders (the numeric classes at their edge values) and
// prefs apply (load the current record, apply with no edit, print the mask).
int ShowPrefs(CVHostBase *host, const std::string &dir);
int ShowPrefsMime(CVHostBase *host, const std::string &out);
int ShowSliders(const std::string &out);
int ShowPrefsFonts(CVHostBase *host, const std::string &out);
// The CA certificate page of AmiSSL:certs, a row of a same-hash pair selected.
int ShowPrefsCACerts(CVHostBase *host, const std::string &out);
int PrefsApply(CVHostBase *host);
// prefs set FIELD=VALUE ... --apply: each field's gadget operated as a
// person would, then applied; prints the mask and the changed fields.
int PrefsSet(CVHostBase *host, const std::vector<std::string> &edits);
// show lists and show request.
int ShowLists(CVHostBase *host, const std::string &out);
int ShowRequest();
// Points CLIPS: at a directory of the user's that outlives the run, unless
// CLIPS: or CV_CLIPS already says where clips go.
void UseSharedClipDirectory();

int Usage(FILE *out);
// "cvhost COMMAND: WHAT (cvhost COMMAND -h shows the options)" on standard
// error; the exit status of a usage error (2).
int CommandUsageError(const char *command, const std::string &what);
std::vector<std::string> AvailableProtocols();
std::string Joined(const std::vector<std::string> &items);
