#!/usr/bin/env bash
# Builds the HTTP reader fuzz target (and, with an argument, runs it for that
# many seconds): the same as fuzz/run.sh http_fuzz [SECONDS].
exec "$(dirname "$0")/run.sh" http_fuzz "$@"
