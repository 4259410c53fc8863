#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs the command pinned to one processor: the first this process may use
# (processor 0 is not allowed everywhere).
# Usage: one_processor.sh TASKSET COMMAND [ARGUMENT...]
taskset=$1
shift
cpu=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*\([0-9]*\).*/\1/p' /proc/self/status)
if [ -z "$cpu" ]; then
  echo "one_processor.sh: no allowed processor in /proc/self/status" >&2
  exit 1
fi
exec "$taskset" -c "$cpu" "$@"
