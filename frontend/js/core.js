// The application script's entry: its modules in order, the bridge first.
import './bridge.js';
