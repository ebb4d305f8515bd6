Title: T
: rows
1 1
2
1
1
: columns
2
1
2
1
: end
