# apt-sources.bash: sourced by the scripts that fetch from Debian's archive through a
# private apt configuration: where the machine itself gets its packages from (its
# mirror, its proxy, its keys), for this release.

. /etc/os-release
suite=${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}
suites="$suite $suite-updates $suite-security"

# list_sources TYPE FILE: the TYPE lines (deb or deb-src) made from FILE's deb lines.
list_sources() {
    awk -v suites="$suites" -v type="$1" '
        BEGIN { n = split(suites, s, " "); for (i = 1; i <= n; i++) want[s[i]] = 1 }
        {
            line = $0
            sub(/#.*/, "", line)
            if (line !~ /^[ \t]*deb[ \t]/) next
            sub(/^[ \t]*deb[ \t]+/, "", line)
            options = ""
            if (line ~ /^\[/) {
                close_at = index(line, "]")
                if (!close_at) next
                options = substr(line, 1, close_at) " "
                line = substr(line, close_at + 1)
                sub(/^[ \t]+/, "", line)
            }
            split(line, word, /[ \t]+/)
            if (word[2] in want) print type " " options line
        }' "$2"
}

# deb822_sources TYPE FILE: FILE's stanzas of type deb for these suites, as type TYPE;
# every other field (a key block too) as it stands.
deb822_sources() {
    awk -v suites="$suites" -v type="$1" '
        BEGIN { n = split(suites, s, " "); for (i = 1; i <= n; i++) want[s[i]] = 1 }
        function flush(   i, out, list, k, kept, types) {
            if (count) {
                types = " " tolower(fields["types"]) " "
                gsub(/[ \t]+/, " ", types)
                kept = ""
                k = split(fields["suites"], list, /[ \t]+/)
                for (i = 1; i <= k; i++) if (list[i] in want) kept = kept " " list[i]
                if (types ~ / deb / && tolower(fields["enabled"]) !~ /^ *no *$/ && kept != "") {
                    out = "Types: " type "\nSuites:" kept "\n"
                    for (i = 1; i <= count; i++) if (name[i] != "types" && name[i] != "suites") out = out text[i]
                    printf "%s%s", (printed++ ? "\n" : ""), out
                }
            }
            count = 0
            delete fields
        }
        /^#/ { next }
        /^[ \t]*$/ { flush(); next }
        /^[ \t]/ {
            if (count) {
                text[count] = text[count] $0 "\n"
                fields[name[count]] = fields[name[count]] " " $0
            }
            next
        }
        {
            colon = index($0, ":")
            if (!colon) next
            count++
            name[count] = tolower(substr($0, 1, colon - 1))
            text[count] = $0 "\n"
            value = substr($0, colon + 1)
            sub(/^[ \t]+/, "", value)
            fields[name[count]] = value
        }
        END { flush() }' "$2"
}


# machine_sources TYPE FOLDER: writes into FOLDER the machine's deb entries of this
# release's suites ($suites) as TYPE entries (deb or deb-src), each file in its own
# form (one-line .list, deb822 .sources) with the same options; false when there are
# none.
machine_sources() {
    local machine_list machine_parts file count=0
    eval "$(apt-config shell machine_list Dir::Etc::sourcelist/f machine_parts Dir::Etc::sourceparts/d)"
    machine_parts=${machine_parts:-/nonexistent/}
    for file in "${machine_list:-}" "$machine_parts"*.list "$machine_parts"*.sources; do
        [ -f "$file" ] || continue
        count=$((count + 1))
        case $file in
        *.sources) deb822_sources "$1" "$file" >"$2/machine$count.sources" ;;
        *) list_sources "$1" "$file" >"$2/machine$count.list" ;;
        esac
    done
    cat "$2"/machine* 2>/dev/null | grep -q .
}
