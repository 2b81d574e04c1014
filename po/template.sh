#!/bin/sh
# Writes the template of one text domain from its sources, run from the top of the tree so that
# the locations in it do not depend on where the tree lies. The creation date is left out: the
# template changes only when the texts do.
#
#   po/template.sh DOMAIN OUTPUT.pot SOURCE...
set -eu
domain=$1 output=$2
shift 2
mkdir -p "$(dirname "$output")"
xgettext --language=C++ --from-code=UTF-8 --add-comments=TRANSLATORS: \
         --keyword=gettext --keyword=dgettext:2 --keyword=N_ --keyword=_ \
         --add-location=file --sort-by-file --package-name="Qelvane $domain" \
         --msgid-bugs-address="Qelvane maintainers" --output="$output.tmp" "$@"
sed -e "1s/.*/# Texts of $domain, made by po\/template.sh from its sources./" -e '/^"POT-Creation-Date:/d' -e 's/^"Content-Type: text\/plain; charset=CHARSET/"Content-Type: text\/plain; charset=UTF-8/' \
    "$output.tmp" >"$output"
rm -f "$output.tmp"
