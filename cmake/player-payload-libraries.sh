# The system libraries the player payload treats apart, read by the script that makes the payload
# and the one that checks it (the launcher, copied alone, names the loader itself).

# Loaded by the program only when the first video or HEIF photo comes, so no ldd of it names
# them (pkg-config names; each is carried under its soname).
later_libraries="libavformat libavcodec libavutil libswscale libheif"
# The program loader the launcher starts the program through.
loader_name=ld-linux-x86-64.so.2
# The C library's own parts: they come as they are (no new search path, not stripped again).
c_library='^(ld-linux.*|libc|libm|libpthread|libdl|librt|libresolv|libutil|libanl|libnsl|libmvec|libBrokenLocale|libthread_db)\.so'
# Libraries the video and HEIF libraries name but the player never calls: encoders, and the
# decoders of what a bundle never holds (audio, pictures drawn as SVG, AV1 through libaom rather
# than dav1d). Each is carried as a stand-in of a few kilobytes that only satisfies the loader;
# what only they need stays out of the payload.
unused_libraries='^(libx264|libx265|libSvtAv1Enc|librav1e|libxvidcore|libmp3lame|libshine|libtwolame|libvorbisenc|libtheoraenc|libaom|libcodec2|librsvg-2|libcairo)\.so'
# The symbol every stand-in exports, by which the check tells it from the real library.
stand_in_marker=payload_stand_in
