# The system libraries the player payload treats apart, read by the script that makes the payload
# and the one that checks it (the launcher, copied alone, names the loader itself).

# Loaded by the program only when the first video, HEIF or camera raw photo comes, or the first
# digest of a file is taken, so no ldd of it names them (pkg-config names; each is carried under
# its soname).
later_libraries="libavformat libavcodec libavutil libswscale libheif libraw_r libcrypto"
# The program loader the launcher starts the program through.
loader_name=ld-linux-x86-64.so.2
# The C library's own parts: they come as they are (no new search path, not stripped again).
c_library='^(ld-linux.*|libc|libm|libpthread|libdl|librt|libresolv|libutil|libanl|libnsl|libmvec|libBrokenLocale|libthread_db)\.so'
# Libraries the video and HEIF libraries name but the player never calls: encoders, and the
# decoders of what a bundle never holds (audio, pictures drawn as SVG, AV1 through libaom rather
# than dav1d). Each is carried as a stand-in of a few kilobytes that only satisfies the loader;
# what only they need stays out of the payload. D-Bus's client library asks systemd only for the
# sockets a bus daemon is handed, and systemd's library brings five more: all of them were read
# from the stick before the first photo.
unused_libraries='^(libx264|libx265|libSvtAv1Enc|librav1e|libxvidcore|libmp3lame|libshine|libtwolame|libvorbisenc|libtheoraenc|libaom|libcodec2|librsvg-2|libcairo|libsystemd)\.so'
# The symbol every stand-in exports, by which the check tells it from the real library.
stand_in_marker=payload_stand_in
# Libraries the player's start names but whose functions it calls later if ever: ICU (collation,
# converters, time zone names) and the OpenGL dispatchers (the player draws in software). Each is
# carried whole under its name and this suffix and, under its own name, as a forwarder of a few
# kilobytes: the first call of any of its functions loads the whole library from beside it, so
# that the loader does not read them from the stick before the first photo.
forwarded_libraries='^(libicuuc|libicui18n|libEGL|libGLX|libOpenGL)\.so'
whole_suffix=.whole
# The symbol every forwarder exports.
forwarder_marker=payload_forwarder
# What ICU's data holds that the player never reads: break rules, time zones, units, currencies,
# names of languages and regions, transliteration, spelled-out numbers, the converters of old
# encodings, string preparation and confusables (the items of its package, as icupkg lists
# them). It keeps collation, the locales' own data, normalization and character properties.
unused_icu_items='^(brkitr|zone|unit|curr|lang|region|translit|rbnf)/|\.(cnv|spp|cfu)$'

# ICU's package tool, which Debian keeps among the administrator's programs.
icupkg=$(command -v icupkg || echo /usr/sbin/icupkg)

# icu_package <ICU data library> <folder>: writes the package of items the library carries under
# its one symbol (icudtNN_dat) into the folder, under the name icupkg expects (icudtNNl.dat), and
# prints that file's path.
icu_package() {
    set -- "$1" "$2" $(readelf --dyn-syms -W "$1" | awk '$8 ~ /^icudt[0-9]+_dat$/ { print $2, $3, $7, $8; exit }')
    [ $# -eq 6 ] || { echo "$1 carries no ICU data symbol" >&2; return 1; }
    section=$(readelf -SW "$1" | sed 's/^ *\[ *\([0-9]*\)\]/\1/' | awk -v index_="$5" '$1 == index_ { print $4, $5; exit }')
    package=$2/${6%_dat}l.dat
    set -- "$1" "$2" "$3" "$4" $section
    tail -c +$(( 0x$3 - 0x$5 + 0x$6 + 1 )) "$1" | head -c $(( $4 )) > "$package"
    echo "$package"
}
