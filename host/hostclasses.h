// The host's user-interface classes: CVApplication, the string gadget, the
// dialog window, the button bar and its buttons.
#pragma once

#include "host/host.h"
#include "mui/mui.h"
#include "mui/muitest.h"

#include <vector>

// Attributes of CVApplication of the host's own.
constexpr Tag MUIA_CVApplication_QueuePushes = 0x816af001;   // I S: pushed methods wait for the next pump
constexpr Tag MUIA_CVApplication_PrefsButtons = 0x816af002;  // G: PrefsButton calls so far
constexpr Tag MUIA_CVApplication_Echo = 0x816af004;          // I S: print every change mask on stdout
constexpr Tag MUIA_CVApplication_PrefsChanges = 0x816af005;  // G: const std::vector<ULONG> * of the masks

// The button bar's buttons in the order shown: G, a NULL-terminated array
// that lasts until the bar changes.
constexpr Tag MUIA_CVButtonBar_Buttons = 0x816af021;

// Made by HostCreate and deleted by HostDestroy.
bool HostCreateClasses(CVHostBase *host);
void HostDeleteClasses(CVHostBase *host);
bool HostCreateBarClasses(CVHostBase *host);
void HostDeleteBarClasses(CVHostBase *host);

// A CVApplication holding window (which may be NULL); NULL on failure, the
// window then disposed.
Object *HostNewApplication(CVHostBase *host, Object *window);
// As MuiTestCreate, with a CVApplication that prints every change mask set
// on it (cvhost's windows).
bool HostCreateWindow(CVHostBase *host, MuiTestWindow *tw, Object *root, LONG width, LONG height, CONST_STRPTR title);
// Every change mask set on the application, in order.
std::vector<ULONG> HostApplicationPrefsChanges(Object *app);

// Queues what the person does in the next dialog run (one action a step;
// the dialog pumps input after each). A dialog with nothing left to do takes
// a scripted answer ("confirm", "cancel", "close"), else it ends with 2.
void HostQueueDialogAction(CVHostBase *host, HostDialogAction action);
