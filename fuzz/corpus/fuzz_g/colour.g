#d
  1:*  #B39D5A
: rows
1a
: c
1a
