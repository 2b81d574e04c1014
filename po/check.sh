#!/bin/sh
# Checks one text domain: its committed template holds exactly the texts its sources mark, and
# every catalogue of it translates each of them (none missing, none fuzzy). Run from the top of
# the tree.
#
#   po/check.sh DOMAIN SOURCE...
set -eu
domain=$1
shift
dir=po/$domain
fresh=$(mktemp --suffix=.pot)
trap 'rm -f "$fresh"' EXIT
sh po/template.sh "$domain" "$fresh" "$@"
status=0
if [ ! -f "$dir/$domain.pot" ]; then
  echo "$dir/$domain.pot is missing: build the target po-templates" >&2
  exit 1
fi
msgcmp --use-untranslated "$dir/$domain.pot" "$fresh" ||
  { echo "$dir/$domain.pot lacks texts of the sources: build the target po-templates" >&2; status=1; }
msgcmp --use-untranslated "$fresh" "$dir/$domain.pot" ||
  { echo "$dir/$domain.pot holds texts the sources no longer have: build po-templates" >&2; status=1; }
for po in "$dir"/*.po; do
  [ -e "$po" ] || continue
  msgcmp "$po" "$fresh" || { echo "$po does not translate every text" >&2; status=1; }
done
exit $status
