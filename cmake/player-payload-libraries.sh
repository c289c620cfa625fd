# The system libraries the player payload treats apart, read by the script that makes the payload
# and the one that checks it (the launcher, copied alone, names the loader itself).

# Loaded by the program only when the first video or HEIF photo comes, so no ldd of it names
# them (pkg-config names; each is carried under its soname).
later_libraries="libavformat libavcodec libavutil libswscale libheif"
# The program loader the launcher starts the program through.
loader_name=ld-linux-x86-64.so.2
# The C library's own parts: they come as they are (no new search path, not stripped again).
c_library='^(ld-linux.*|libc|libm|libpthread|libdl|librt|libresolv|libutil|libanl|libnsl|libmvec|libBrokenLocale|libthread_db)\.so'
