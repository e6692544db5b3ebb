// A bundle that does not parse.
var broken = ;
