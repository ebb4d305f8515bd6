/* Preloaded by save_sync.sh: the same program with every flush to the disk a no-op, for the cost of
   the flushes alone. */
int fsync(int fd) {
  (void)fd;
  return 0;
}
int fdatasync(int fd) {
  (void)fd;
  return 0;
}
int sync_file_range(int fd, long long offset, long long nbytes, unsigned int flags) {
  (void)fd;
  (void)offset;
  (void)nbytes;
  (void)flags;
  return 0;
}
int syncfs(int fd) {
  (void)fd;
  return 0;
}
