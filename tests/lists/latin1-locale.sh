#!/bin/sh
# Builds the en_US.ISO-8859-1 locale into the folder $1 for the Latin-1 runs of the list tests,
# which find it through LOCPATH; the system's locales stay as they are. When Debian's locale
# sources are missing and we are root, installs them first (package "locales"). Never fails:
# a run that does not get the locale skips itself.
dir=$1
[ -f "$dir/en_US.ISO-8859-1/LC_CTYPE" ] && exit 0
if [ ! -f /usr/share/i18n/locales/en_US ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y -qq --no-install-recommends locales >/dev/null 2>&1 ||
        { apt-get update -qq >/dev/null 2>&1 &&
          apt-get install -y -qq --no-install-recommends locales >/dev/null 2>&1; }
fi
mkdir -p "$dir"
localedef -i en_US -f ISO-8859-1 "$dir/en_US.ISO-8859-1" >/dev/null 2>&1
if [ -f "$dir/en_US.ISO-8859-1/LC_CTYPE" ]; then
    echo "en_US.ISO-8859-1 built in $dir"
else
    echo "en_US.ISO-8859-1 could not be built: the Latin-1 runs skip"
fi
exit 0
