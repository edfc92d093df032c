#!/usr/bin/env bash
# Builds the FTP text fuzz target (and, with an argument, runs it for that
# many seconds): the same as fuzz/run.sh ftp_fuzz [SECONDS].
exec "$(dirname "$0")/run.sh" ftp_fuzz "$@"
