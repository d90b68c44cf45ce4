// XML: the worked examples, what the element rule accepts and refuses, and
// entity references decoded once, left to right.
proto showxml 1 ;;
fun showattrs l =
  if l == nil then ""
  else let l -> ([n v] :: t) in strcatlist " " :: n :: "='" :: v :: "'" :: (showattrs t) :: nil ;;
fun showsubs l = if l == nil then "" else let l -> (h :: t) in strcat (showxml h) (showsubs t) ;;
fun showxml x =
  match x with
    (XmlTag t ->
      if t.tagSub == nil then strcatlist "<" :: t.tagName :: (showattrs t.tagAttrib) :: "/>" :: nil
      else strcatlist "<" :: t.tagName :: (showattrs t.tagAttrib) :: ">" :: (showsubs t.tagSub) :: "</>" :: nil)
  | (XmlTxt s -> strcatlist "'" :: s :: "'" :: nil)
  | (_ -> "nil") ;;

fun show s = Secholn showxml strtoxml s ;;
fun text s = show strcatlist "<a>" :: s :: "</a>" :: nil ;;
fun attr s = show strcatlist "<a v=\"" :: s :: "\"/>" :: nil ;;

fun main =
  show "<?xml version=\"1.0\"?><a x=\"1\" y=\"&lt;\">hi &amp; bye<b/>tail</a>";
  show "<a></b>";
  show "<a>";
  show "<a></a>";
  show "<a> </a>";
  show "<my-tag/>";
  show "";
  show "no element";
  show "<?only?>";
  show "<?a?> <?b?>lead<r/>after";
  show "<a><b><c/></b><d k=\"v\">t</d></a>";
  show "<a>x<b/>y<c/>z</a>";
  show "<a\n\$09k = \"1\"\nj=\"\"  />";
  show "<a x=\"1\"y=\"2\"/>";
  show "<a x='1'/>";
  show "<ns:a ns:b=\"c\"></ns:a  >";
  show "<a></ab>";
  show nil;
  text "&amp;amp;";
  text "&amp;lt;";
  text "&lt;&gt;&amp;";
  text "&#65;&#x42;&#x6a;&#321;&#x141;";
  text "&#x41zz;&#66junk;&#-191;";
  text "&#65";
  text "&lt &gt &amp";
  text "&#65;&";
  text "&quot;&apos;";
  text "a&#0;b";
  text "x&#65 &#66;y";
  attr "&amp;amp;&#x3C;";
  0 ;;
