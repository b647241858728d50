#!/bin/sh
# Stands in front of a book until the reader window is built: running the book
# says what it is. The book's records follow this script; the shell never reads them.
echo "$0 is a Tomel book. Show what it holds with: tomel-build info $0"
exit 0
