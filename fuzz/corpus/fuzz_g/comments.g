This is a task.

: rows
2	1
0
 1 1
: columns
1
1 1

1 1
0
: END
