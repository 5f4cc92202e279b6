import "../styles/main.css";
import { bootstrapFrontEnd } from "./bootstrap";

void bootstrapFrontEnd();
